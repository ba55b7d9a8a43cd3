// The text and keyboard methods: "set_value", "type_text", "paste",
// "select_text" and "press_key".
#include <utility>

#include "apps/activation.h"
#include "ax/readers.h"
#include "ax/text.h"
#include "input/actions.h"
#include "input/events.h"
#include "input/requests.h"
#include "input/targeting.h"
#include "input/toggle.h"
#include "window/lookup.h"
#include "window/registry.h"
#include "window/settle.h"
#include "platform/ax_names.h"

namespace brivane::input {

using core::Json;

using platform::Element;
using platform::Value;

namespace {

Json via(const char* route) { return Json{{"via", route}}; }

const std::string& requireString(const std::optional<std::string>& value, const std::string& key) {
    if (!value) throw core::RPCError("missing string '" + key + "'");
    return *value;
}

// For the quiet route, which edits the element itself: whether the
// application moves the focus does not matter there.
void focus(core::Context& context, const Element& element) {
    context.ax().setAttributeValue(element, AX::Focused, Value(true));
}

// Puts the saved pasteboard items back when it goes out of scope, also when
// the paste fails half-way, so the user's pasteboard is never lost.
class PasteboardRestore {
public:
    PasteboardRestore(platform::Pasteboard& pasteboard, std::vector<platform::PasteboardItem> saved)
        : pasteboard_(pasteboard), saved_(std::move(saved)) {}
    ~PasteboardRestore() {
        pasteboard_.clearContents();
        if (!saved_.empty()) pasteboard_.writeItems(saved_);
    }
    PasteboardRestore(const PasteboardRestore&) = delete;
    PasteboardRestore& operator=(const PasteboardRestore&) = delete;

private:
    platform::Pasteboard& pasteboard_;
    std::vector<platform::PasteboardItem> saved_;
};

// A copy of every item with the types whose data can be read, in order.
std::vector<platform::PasteboardItem> savePasteboard(platform::Pasteboard& pasteboard) {
    std::vector<platform::PasteboardItem> saved;
    for (const auto& item : pasteboard.pasteboardItems()) {
        platform::PasteboardItem copy;
        for (const auto& entry : item.entries)
            if (entry.second) copy.entries.push_back(entry);
        saved.push_back(std::move(copy));
    }
    return saved;
}

// Puts `text` on the pasteboard for one paste into the application in front
// (the keyboard focus already where it belongs), then gives the pasteboard back.
void pasteThroughPasteboard(core::Context& context, const std::string& text, const char* selectFirst = nullptr) {
    auto& pasteboard = context.platform.pasteboard();
    PasteboardRestore restore(pasteboard, savePasteboard(pasteboard));
    pasteboard.clearContents();
    pasteboard.setString(text);
    if (selectFirst) pressKey(context, selectFirst);
    pressKey(context, "cmd+v");
    // The application reads the pasteboard after the key arrives.
    context.clock().sleepMs(250);
}

// Whether the element reads `value` within a short while: applications may
// apply typed keys after they have been sent.
bool reads(core::Context& context, const Element& element, const std::string& value) {
    constexpr int checks = 6;
    constexpr int64_t checkPauseMs = 50;
    for (int check = 0;; ++check) {
        if (ax::text(context.ax(), element, AX::Value) == value) return true;
        if (check == checks) return false;
        context.clock().sleepMs(checkPauseMs);
    }
}

}  // namespace

Json setValueMethod(core::Context& context, const Json& params) {
    const StringRequest request = readStringRequest(params, "value");
    const core::WindowRequest& target = request.target;
    window::WindowRef w = window::windowWithWebContent(context, target);
    const std::string& value = requireString(request.text, "value");
    Element element = window::cachedElement(context, target.element, w);
    auto& ax = context.ax();
    const std::string role = ax::text(ax, element, AX::Role).value_or("");
    if (setByState(role)) return setState(context, target, w, element, role, value);
    // A field may accept the set and keep its old text; that is no success.
    auto before = ax::text(ax, element, AX::Value);
    if (ax.setAttributeValue(element, AX::Value, Value(value)) == platform::ax_error::success) {
        auto after = ax::text(ax, element, AX::Value);
        // A field may also rewrite what it takes (a number formatted), but
        // one that lost a character beyond the Basic Multilingual Plane did
        // not take the value (Java's bridge cannot carry them).
        if (after.value_or("") == value || (after != before && !losesCharacters(value, after.value_or(""), 4)))
            return window::settleAndAnswer(context, target, w.pid, w.index, via("accessibility"));
    }
    focus(context, element);
    bool selected = true;
    try {
        selectText(context, "", element);
    } catch (const core::RPCError&) {
        selected = false;
    }
    if (selected && insertText(context, value, element)) return window::settleAndAnswer(context, target, w.pid, w.index, via("accessibility"));
    apps::activate(context, w.pid, w.element);
    takeKeyboardFocus(context, w.pid, element, target.elementNumber());
    pressKey(context, "cmd+a");
    typeText(context, value);
    // Keys can come out wrong (a browser may add a character after one from
    // beyond the keyboard's layout); a field that reads otherwise gets the
    // value pasted over what was typed. A secure field cannot be read back.
    if (!ax::isSecure(ax, element, ax::text(ax, element, AX::Role).value_or("")) && !reads(context, element, value)) {
        pasteThroughPasteboard(context, value, "cmd+a");
        if (reads(context, element, value))
            return window::settleAndAnswer(context, target, w.pid, w.index, via("clipboard"));
        // A field that reads something else has not taken the value (a spin
        // button that waits for return, a field that rewrites what it gets):
        // that is no success, although keys were sent.
        if (auto shown = ax::text(ax, element, AX::Value))
            throw core::RPCError(elementName(ax, element, target.elementNumber()) + " reads \"" +
                                 ax::clip(*shown, 40) + "\" after the value was typed and pasted into it; "
                                 "it has not taken the value: read the window, then press return or tab if the field waits for one");
    }
    return window::settleAndAnswer(context, target, w.pid, w.index, via("keyboard"));
}

Json typeTextMethod(core::Context& context, const Json& params) {
    const StringRequest request = readStringRequest(params, "text");
    const core::WindowRequest& asked = request.target;
    window::WindowRef w = window::windowWithWebContent(context, asked);
    const std::string& text = requireString(request.text, "text");
    bool named = asked.namesElement;
    std::optional<Element> target;
    if (named) {
        target = window::cachedElement(context, asked.element, w);
    } else {
        auto& ax = context.ax();
        target = ax::element(ax::attribute(ax, ax.applicationElement(w.pid), AX::FocusedUIElement));
    }
    if (!target) {
        apps::activate(context, w.pid, w.element);
        typeText(context, text);
        return window::settleAndAnswer(context, asked, w.pid, w.index, via("keyboard"));
    }
    // A line feed must reach the application as a key, which may confirm a field.
    if (text.find('\n') == std::string::npos && insertText(context, text, *target))
        return window::settleAndAnswer(context, asked, w.pid, w.index, via("accessibility"));
    apps::activate(context, w.pid, w.element);
    if (named) takeKeyboardFocus(context, w.pid, *target, asked.elementNumber());
    typeText(context, text);
    if (named) requireText(context, *target, asked.elementNumber(), text, "typed");
    return window::settleAndAnswer(context, asked, w.pid, w.index, via("keyboard"));
}

Json pasteMethod(core::Context& context, const Json& params) {
    const StringRequest request = readStringRequest(params, "text");
    const core::WindowRequest& target = request.target;
    window::WindowRef w = window::windowWithWebContent(context, target);
    const std::string& text = requireString(request.text, "text");
    std::optional<Element> element;
    if (target.namesElement) {
        element = window::cachedElement(context, target.element, w);
        if (insertText(context, text, *element)) return window::settleAndAnswer(context, target, w.pid, w.index, via("accessibility"));
    }
    apps::activate(context, w.pid, w.element);
    if (element) takeKeyboardFocus(context, w.pid, *element, target.elementNumber());
    pasteThroughPasteboard(context, text);
    if (element) requireText(context, *element, target.elementNumber(), text, "pasted");
    return window::settleAndAnswer(context, target, w.pid, w.index, via("clipboard"));
}

Json selectTextMethod(core::Context& context, const Json& params) {
    const StringRequest request = readStringRequest(params, "text");
    window::WindowRef w = window::windowWithWebContent(context, request.target);
    Element element = window::cachedElement(context, request.target.element, w);
    TextTarget target = textTarget(context, request.text.value_or(""), element);
    if (setSelection(context, element, target.range)) return Json{{"ok", true}};
    // Some toolkits place the caret but select no range through accessibility.
    if (target.range.length > 0 &&
        selectByKeys(context, w.pid, w.element, element, request.target.elementNumber(), target))
        return Json{{"ok", true}};
    throw core::RPCError("the element does not allow selecting text");
}

Json pressKeyMethod(core::Context& context, const Json& params) {
    const StringRequest request = readStringRequest(params, "key");
    const core::WindowRequest& target = request.target;
    const std::string& key = requireString(request.text, "key");
    platform::Pid pid = target.pid();
    auto& workspace = context.workspace();
    bool answered = true;
    if (ax::windows(context.ax(), pid, &answered).empty()) {
        if (!answered) throw core::RPCError(core::notRespondingMessage);
        auto running = workspace.runningApplication(pid);
        if (running && !running->terminated) {
            // An application without windows (a menu-bar tool, say) still takes keys once it is in front.
            if (!context.frontBeforeHelper) {
                auto front = workspace.frontmostApplication();
                if (front && front->pid != pid) context.frontBeforeHelper = front->pid;
            }
            context.appBroughtForward = pid;
            workspace.activateApplication(pid);
            context.clock().sleepMs(200);
            pressKey(context, key);
            // Without a window there is nothing to sample: a fixed pause
            // gives the application time to take the key.
            constexpr int64_t pauseMs = 300;
            context.clock().sleepMs(pauseMs);
            if (!target.settle) return Json{{"ok", true}, {"settled_ms", pauseMs}};
            if (!ax::windows(context.ax(), pid).empty()) {
                // The key opened a window: it settles as after any action.
                Json answer = window::settleAndAnswer(context, target, pid, 0);
                answer["settled_ms"] = answer["settled_ms"].get<int64_t>() + pauseMs;
                return answer;
            }
            Json answer{{"ok", true}, {"settled_ms", pauseMs}};
            if (context.signatureBeforeAction) answer["changed"] = !context.signatureBeforeAction->empty();
            return answer;
        }
    }
    window::WindowRef w = window::windowWithWebContent(context, target);
    apps::activate(context, w.pid, w.element);
    pressKey(context, key);
    return window::settleAndAnswer(context, target, w.pid, w.index);
}

}  // namespace brivane::input
