#include "window/settle.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "ax/readers.h"
#include "ax/text.h"
#include "ax/web.h"
#include "window/drawn.h"
#include "window/registry.h"
#include "platform/ax_names.h"

namespace brivane::window {

namespace {

constexpr size_t maxVisited = 600;
constexpr int maxDepth = 14;
constexpr size_t roleTextLength = 40;
constexpr size_t focusedValueLength = 80;

constexpr int64_t baselineMs = 100;
constexpr int64_t passMs = 120;
// The shortest wait between two samples, however long the walk took. A
// backend may answer reads from values it fetched moments ago while reading
// goes on without a pause; this gap is a pause every backend sees as the end
// of a read, so each sample asks the application afresh.
constexpr int64_t minGapMs = 40;
constexpr double quietLimit = 1.5;  // seconds after which one equal sample settles a calm window
constexpr double hardLimit = 5.0;   // seconds after which sampling stops whatever it sees
constexpr int busyStillSamples = 4;  // a busy window settles once the still count exceeds this

// The first `count` user-perceived characters. A sample runs often and a
// field may hold megabytes, so only a generous prefix is segmented when that
// prefix clearly holds enough characters; the cut cannot then reach them.
std::string leading(const std::string& text, size_t count) {
    constexpr size_t window = 4096;
    constexpr size_t margin = 256;
    if (text.size() > window) {
        std::string head = ax::firstGraphemes(std::string_view(text).substr(0, window), count);
        if (head.size() + margin < window) return head;
    }
    return ax::firstGraphemes(text, count);
}

bool countsText(const std::string& role) {
    return role == AX::StaticText || role == AX::Heading || role == AX::Button || role == AX::Link;
}

// Roles whose value is a position or a choice, short and shown: a document
// that scrolls (its text unchanged, only its scroll bar moved), a box ticked
// or a slider moved by a press on something else.
bool countsPosition(const std::string& role) {
    return role == AX::ScrollBar || role == AX::Slider || role == AX::Incrementor || role == AX::CheckBox ||
           role == AX::RadioButton || role == AX::PopUpButton;
}

size_t windowIndexIn(int64_t index, size_t count) {
    return index < 0 || uint64_t(index) >= count ? 0 : size_t(index);
}

int64_t millisecondsSince(platform::Clock& clock, double start) {
    // The virtual clock adds seconds in binary floating point: 0.1 + 0.12 +
    // 0.12 may land a hair below 0.34, which must still read as 340.
    return int64_t(std::floor((clock.now() - start) * 1000.0 + 1e-6));
}

// The whole value of the element an action names, as a length and a hash:
// the signature may not cover it (a field without the focus, text past its
// leading characters), and "changed" must not say nothing happened to it.
std::string namedValue(core::Context& context, std::optional<int64_t> number, platform::Pid pid, int64_t windowIndex) {
    if (!number) return "";
    auto known = context.registries.find(cacheKey(pid, windowIndex));
    if (known == context.registries.end()) return "";
    auto element = known->second->byId.find(*number);
    if (element == known->second->byId.end()) return "";
    auto value = ax::text(context.ax(), element->second, AX::Value);
    if (!value) return "|-";
    return "|" + std::to_string(value->size()) + ":" + std::to_string(std::hash<std::string>{}(*value));
}

// Whether keys and clicks may have changed what no read shows: the focus is
// drawn by the application, or a quarter of the window or more is (a
// terminal whose application calls its tab focused, a canvas, a page).
// `next`: the window's children, where the walk starts.
bool drawnContent(platform::Accessibility& ax, platform::Pid pid, const platform::Element& window,
                  std::vector<platform::Element> next) {
    auto focused = ax::element(ax::attribute(ax, ax.applicationElement(pid), AX::FocusedUIElement));
    if (focused && drawnByTheApplication(ax, *focused)) return true;
    auto bounds = ax::frame(ax, window);
    if (!bounds || bounds->width <= 0 || bounds->height <= 0) return false;
    const double quarter = bounds->width * bounds->height / 4;
    constexpr size_t walkLimit = 2000;
    size_t visited = 0;
    while (!next.empty() && visited < walkLimit) {
        platform::Element element = std::move(next.back());
        next.pop_back();
        ++visited;
        if (ax::text(ax, element, AX::Hidden) == std::optional<std::string>("1")) continue;
        if (auto frame = ax::frame(ax, element); frame && frame->width * frame->height >= quarter &&
                                                 drawnByTheApplication(ax, element))
            return true;
        for (auto& child : ax::children(ax, element)) next.push_back(std::move(child));
    }
    return false;
}

// Whether the window shows its content to accessibility: not when it lists
// nothing inside and its application says it exposes nothing (a program
// without accessibility, listed by its X11 windows), nor where its content is
// drawn by the application itself.
bool contentReadable(core::Context& context, platform::Pid pid, int64_t windowIndex) {
    auto& ax = context.ax();
    auto list = ax::windows(ax, pid);
    if (list.empty()) return true;
    const auto& window = list[windowIndexIn(windowIndex, list.size())];
    auto children = ax::children(ax, window);
    if (drawnContent(ax, pid, window, children)) return false;
    if (!children.empty()) return true;
    return !ax::text(ax, ax.applicationElement(pid), AX::WebAccessibilityNotice);
}

}  // namespace

SettleSignature settleSignature(core::Context& context, platform::Pid pid, const platform::Element& window) {
    auto& ax = context.ax();
    std::string signature = ax::text(ax, window, AX::Title).value_or("");

    auto focused = ax::element(ax::attribute(ax, ax.applicationElement(pid), AX::FocusedUIElement));
    if (focused) {
        // With the value's length, typing at the end of a long text shows too.
        // An element without a value shows its title: a calculator's display
        // is a group named by the number it shows.
        auto shown = ax::text(ax, *focused, AX::Value);
        if (!shown) shown = ax::text(ax, *focused, AX::Title);
        std::string value = shown.value_or("");
        signature += "|" + ax::text(ax, *focused, AX::Role).value_or("") + "=" +
                     leading(value, focusedValueLength) + "#" + std::to_string(value.size());
    }

    SettleSignature result;
    size_t visited = 0;
    // Depth-first, children in order, without recursion: a frame per open
    // level holds that level's children and the next one to visit.
    struct Level {
        std::vector<platform::Element> elements;
        size_t next = 0;
    };
    std::vector<Level> levels;
    levels.push_back({{window}, 0});
    platform::ElementSet seen;
    while (!levels.empty() && visited < maxVisited) {
        Level& level = levels.back();
        if (level.next == level.elements.size()) {
            levels.pop_back();
            continue;
        }
        platform::Element element = level.elements[level.next++];
        if (!seen.insert(element).second) continue;  // listed twice, or a loop
        int depth = int(levels.size()) - 1;
        // What the reads leave out as not shown does not count here either.
        if (depth >= 1 && ax::text(ax, element, AX::Hidden) == std::optional<std::string>("1")) continue;
        ++visited;  // counted before the role is read, whatever the role
        std::string role = ax::text(ax, element, AX::Role).value_or("");
        if (role == AX::BusyIndicator ||
            (role == AX::WebArea && ax::text(ax, element, AX::ElementBusy) == std::optional<std::string>("1")))
            result.busy = true;
        if (countsText(role)) {
            auto shown = ax::text(ax, element, AX::Value);
            if (!shown) shown = ax::text(ax, element, AX::Title);
            signature += "|" + role + ":" + leading(shown.value_or(""), roleTextLength);
        } else if (role == AX::TextField || role == AX::TextArea) {
            // A field without the focus shows what a press elsewhere put
            // into it (a calculator's display); its length shows text added
            // past the leading characters.
            auto shown = ax::text(ax, element, AX::Value).value_or("");
            signature += "|" + role + ":" + leading(shown, roleTextLength) + "#" + std::to_string(shown.size());
        } else if (countsPosition(role)) {
            signature += "|" + role + "=" + leading(ax::text(ax, element, AX::Value).value_or(""), roleTextLength);
        }
        if (depth < maxDepth) {
            auto below = ax::children(ax, element);
            if (!below.empty()) levels.push_back({std::move(below), 0});
        }
    }
    signature += "|#" + std::to_string(visited);
    result.text = std::move(signature);
    return result;
}

namespace {

SettleSignature sampleOf(core::Context& context, platform::Pid pid, const platform::Element& window) {
    if (!context.settleObserver) return settleSignature(context, pid, window);
    double before = context.clock().now();
    SettleSignature sample = settleSignature(context, pid, window);
    context.settleObserver(sample.text, sample.busy, before, context.clock().now());
    return sample;
}

}  // namespace

Settled settleWindow(core::Context& context, platform::Pid pid, int64_t windowIndex) {
    auto& clock = context.clock();
    auto& ax = context.ax();
    const double start = clock.now();
    clock.sleepMs(baselineMs);

    auto list = ax::windows(ax, pid);
    if (list.empty()) return {millisecondsSince(clock, start), ""};
    // Kept for when the last window closes mid-wait: its reads then fail and
    // count as empty, so the signature changes once and holds.
    const platform::Element first = list[windowIndexIn(windowIndex, list.size())];
    double sampledAt = clock.now();
    std::string current = sampleOf(context, pid, first).text;
    double elapsed = clock.now() - start;

    if (elapsed <= hardLimit) {
        int still = 0;
        for (;;) {
            // Samples begin a pass apart: the walk's own time (long on a big
            // tree) counts towards the pass instead of stretching it.
            int64_t walked = millisecondsSince(clock, sampledAt);
            clock.sleepMs(std::max(minGapMs, passMs - walked));
            sampledAt = clock.now();
            list = ax::windows(ax, pid);
            const platform::Element& window = list.empty() ? first : list[windowIndexIn(windowIndex, list.size())];
            SettleSignature sample = sampleOf(context, pid, window);
            if (sample.text != current) {
                current = std::move(sample.text);
                still = 0;
            } else {
                if (still > busyStillSamples) break;
                if (still >= 1 && !sample.busy) break;
                ++still;
                if (!sample.busy && elapsed > quietLimit) break;
            }
            elapsed = clock.now() - start;
            if (elapsed > hardLimit) break;
        }
    }
    return {millisecondsSince(clock, start), std::move(current)};
}

int64_t settle(core::Context& context, platform::Pid pid, int64_t windowIndex) { return settleWindow(context, pid, windowIndex).ms; }

SignatureBeforeAction::SignatureBeforeAction(core::Context& context, const core::WindowRequest& request)
    : context_(context) {
    context_.signatureBeforeAction.reset();
    if (!request.settle) return;
    platform::Pid pid;
    try {
        pid = request.pid();
    } catch (const core::RPCError&) {
        return;  // the method reports it
    }
    // As the action will: a web engine's content is switched on first, or
    // its appearing would count as the action's change.
    ax::enableWebAccessibility(context_, pid);
    auto list = ax::windows(context_.ax(), pid);
    if (list.empty()) {
        context_.signatureBeforeAction = "";
        return;
    }
    size_t index = windowIndexIn(request.window, list.size());
    context_.signatureBeforeAction =
        settleSignature(context_, pid, list[index]).text + namedValue(context_, request.element, pid, int64_t(index));
}

SignatureBeforeAction::~SignatureBeforeAction() { context_.signatureBeforeAction.reset(); }

core::Json settleAndAnswer(core::Context& context, const core::WindowRequest& request, platform::Pid pid, int64_t windowIndex, core::Json extra) {
    if (!extra.is_object()) extra = core::Json::object();
    extra["ok"] = true;
    if (!request.settle) {
        extra["settled_ms"] = 0;
        return extra;
    }
    Settled settled = settleWindow(context, pid, windowIndex);
    extra["settled_ms"] = settled.ms;
    if (context.signatureBeforeAction) {
        // A window that closed reads as no window or as another: changed.
        std::string after = settled.signature.empty() ? "" : settled.signature + namedValue(context, request.element, pid, windowIndex);
        const bool changed = after != *context.signatureBeforeAction;
        // Of a window whose content cannot be read only a change is sure.
        if (changed || contentReadable(context, pid, windowIndex)) extra["changed"] = changed;
    }
    return extra;
}

}  // namespace brivane::window
