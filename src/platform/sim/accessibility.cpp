// Accessibility on the simulated desktop: reading, setting and acting on the model's elements.
#include "platform/sim/accessibility.h"

#include <algorithm>

#include "platform/sim/values.h"
#include "platform/text_units.h"
#include "platform/ax_names.h"

namespace brivane::platform::sim {

// Answers accessibility calls out of the simulated desktop's model. Calls that read or change
// state hold the model's lock from start to finish, and those given an element first pass
// checkCall, which turns it into a node and its owning application or into an error code. Reads
// try readComputed, then the attributes stored on the node. Writes and actions change the node and
// may run the effects listed in its behaviour, while writes to an application's root go to
// setApplicationAttribute, which can schedule web content to appear later.
bool SimAccessibility::isProcessTrusted() {
    std::lock_guard guard(model_.lock());
    return model_.permissions().accessibility;
}

// Every call is counted as a prompt, even when access is already granted. The prompt can only
// grant access, never withdraw it.
bool SimAccessibility::isProcessTrustedWithPrompt() {
    std::lock_guard guard(model_.lock());
    ++model_.permissions().accessibilityPrompts;
    if (model_.permissions().promptGrantsAccessibility) model_.permissions().accessibility = true;
    return model_.permissions().accessibility;
}

// Takes no lock here, unlike its neighbours; readComputed calls it while its own caller already
// holds the model's lock.
Element SimAccessibility::applicationElement(Pid pid) { return model_.applicationElement(pid); }

// Resolves an element for a call: 0, or the code the call fails with.
int SimAccessibility::checkCall(const Element& element, std::shared_ptr<Node>& node, App*& owner) {
    // The order of the tests decides which code the caller sees. Missing permission hides every
    // other failure, a terminated application counts as gone even if it is also marked hung, and a
    // hung one answers cannotComplete even for an element whose node no longer exists.
    if (!model_.permissions().accessibility) return ax_error::apiDisabled;
    Pid pid = 0;
    if (!model_.resolve(element, pid, node)) return ax_error::illegalArgument;
    owner = model_.app(pid);
    if (!owner || owner->info.terminated) return ax_error::invalidUIElement;
    if (owner->hung) return ax_error::cannotComplete;
    if (!node) return ax_error::invalidUIElement;
    return ax_error::success;
}

// Works out attributes that follow from the model's present state. When `found` comes back false
// the returned value means nothing, and copyAttributeValue goes on to the stored attributes, so a
// node can still supply one that could not be computed here.
Value SimAccessibility::readComputed(App& owner, const std::shared_ptr<Node>& node, std::string_view attribute, bool& found) {
    found = true;
    if (attribute == AX::Children) {
        ValueList list;
        for (auto& c : node->children) list.emplace_back(model_.elementFor(c));
        return Value(std::move(list));
    }
    // These names are computed for the application's root alone; on other nodes they fall through
    // to the stored attributes.
    if (node == owner.root) {
        if (attribute == AX::Windows) {
            ValueList list;
            for (auto& w : model_.windowsOf(owner.info.pid)) list.emplace_back(model_.elementFor(w));
            return Value(std::move(list));
        }
        if (attribute == AX::FocusedUIElement) {
            auto focused = owner.focused.lock();
            if (focused && focused->alive) return Value(model_.elementFor(focused));
            found = false;
            return {};
        }
        if (attribute == AX::MenuBar) {
            if (owner.menuBar) return Value(model_.elementFor(owner.menuBar));
            found = false;
            return {};
        }
    }
    if (attribute == AX::Parent) {
        if (auto parent = node->parent.lock()) return Value(parent == owner.root ? applicationElement(owner.info.pid) : model_.elementFor(parent));
        found = false;
        return {};
    }
    // A stored value takes precedence over the computed one. Without it, the focused node answers
    // true, another node answers false only if its focus can be set, and the rest do not have the
    // attribute.
    if (attribute == AX::Focused && !node->attributes.count(AX::Focused)) {
        auto focused = owner.focused.lock();
        if (focused == node) return Value(true);
        found = node->settable.count(AX::Focused) > 0;
        return found ? Value(false) : Value();
    }
    if (attribute == AX::SelectedTextRange || attribute == AX::SelectedText || attribute == AX::NumberOfCharacters) {
        auto value = node->textAttribute(AX::Value);
        // Selection and length exist only for a node that has a text value and lets its selection
        // be set, which keeps static text from looking like an editable field.
        if (!value || !(node->settable.count(AX::SelectedText) || node->settable.count(AX::SelectedTextRange))) {
            found = false;
            return {};
        }
        // Positions and lengths count UTF-16 units, so a character outside the basic plane counts
        // as two: "a😀" has 3.
        std::u16string text = toUtf16(*value);
        if (attribute == AX::NumberOfCharacters) return Value(int64_t(text.size()));
        Range r = clampRange(node->selection, text.size());
        if (attribute == AX::SelectedTextRange) return Value(r);
        return Value(fromUtf16(text.substr(size_t(r.location), size_t(r.length))));
    }
    found = false;
    return {};
}

AXResult<Value> SimAccessibility::copyAttributeValue(const Element& element, std::string_view attribute) {
    std::lock_guard guard(model_.lock());
    std::shared_ptr<Node> node;
    App* owner = nullptr;
    if (int code = checkCall(element, node, owner)) return AXResult<Value>::fail(code);
    // An error configured for the attribute wins over both computed and stored values.
    if (auto e = node->errors.find(attribute); e != node->errors.end()) return AXResult<Value>::fail(e->second);
    bool found = false;
    Value computed = readComputed(*owner, node, attribute, found);
    if (found) return AXResult<Value>::ok(std::move(computed));
    auto it = node->attributes.find(attribute);
    if (it == node->attributes.end()) return AXResult<Value>::fail(ax_error::attributeUnsupported);
    // A stored null means the attribute exists but is empty, which callers can tell from an
    // attribute that is missing.
    if (it->second.isNull()) return AXResult<Value>::fail(ax_error::noValue);
    return AXResult<Value>::ok(it->second);
}

AXResult<std::vector<std::string>> SimAccessibility::copyActionNames(const Element& element) {
    std::lock_guard guard(model_.lock());
    std::shared_ptr<Node> node;
    App* owner = nullptr;
    if (int code = checkCall(element, node, owner)) return AXResult<std::vector<std::string>>::fail(code);
    if (auto e = node->errors.find("actions"); e != node->errors.end()) return AXResult<std::vector<std::string>>::fail(e->second);
    return AXResult<std::vector<std::string>>::ok(node->actions);
}

AXResult<bool> SimAccessibility::isAttributeSettable(const Element& element, std::string_view attribute) {
    std::lock_guard guard(model_.lock());
    std::shared_ptr<Node> node;
    App* owner = nullptr;
    if (int code = checkCall(element, node, owner)) return AXResult<bool>::fail(code);
    // An attribute the node does not have is answered with a successful false, not an error.
    return AXResult<bool>::ok(node->settable.count(attribute) > 0);
}

int SimAccessibility::setAttributeValue(const Element& element, std::string_view attribute, const Value& value) {
    std::lock_guard guard(model_.lock());
    std::shared_ptr<Node> node;
    App* owner = nullptr;
    if (int code = checkCall(element, node, owner)) return code;
    std::string name(attribute);
    // Comes before the settable test, so an application's switches need no entry in its root's
    // settable set.
    if (node == owner->root) return setApplicationAttribute(*owner, name, value);
    if (!node->settable.count(name)) return ax_error::attributeUnsupported;
    // Reports success and changes nothing; a caller notices only by reading the value back.
    if (node->ignoreSets) return ax_error::success;
    if (name == AX::Focused) {
        if (value.isBool() && *value.get<bool>()) owner->focused = node;
        return ax_error::success;
    }
    if (name == AX::SelectedTextRange) {
        auto* r = value.get<Range>();
        if (!r) return ax_error::illegalArgument;
        // Kept as given, even past the end of the text; it is clamped against the current text
        // whenever it is used.
        node->selection = *r;
        return ax_error::success;
    }
    if (name == AX::SelectedText) {
        auto* text = value.get<std::string>();
        if (!text) return ax_error::illegalArgument;
        std::u16string current = toUtf16(node->textAttribute(AX::Value).value_or(""));
        // Replaces the selection and leaves an empty one after the inserted text. With "hello",
        // selection {1, 3} and "XY", the value becomes "hXYo" and the selection {3, 0}. A
        // selection of length 0 inserts without removing anything.
        Range r = clampRange(node->selection, current.size());
        std::u16string inserted = toUtf16(*text);
        current.replace(size_t(r.location), size_t(r.length), inserted);
        node->attributes[AX::Value] = Value(fromUtf16(current));
        node->selection = Range{r.location + int64_t(inserted.size()), 0};
        // Runs last, so the effects see the new text and selection.
        model_.runEffects(node->behaviour.value("change", Json::array()), node);
        return ax_error::success;
    }
    if (name == AX::Value) {
        if (!valueMatchesKind(node->attributes[name], value)) return ax_error::illegalArgument;
        node->attributes[name] = value;
        // The insertion point moves to the end of the new text: "abc" gives {3, 0}.
        if (value.isText()) node->selection = Range{int64_t(toUtf16(*value.get<std::string>()).size()), 0};
        model_.runEffects(node->behaviour.value("change", Json::array()), node);
        return ax_error::success;
    }
    node->attributes[name] = value;
    return ax_error::success;
}

int SimAccessibility::performAction(const Element& element, std::string_view action) {
    std::lock_guard guard(model_.lock());
    std::shared_ptr<Node> node;
    App* owner = nullptr;
    if (int code = checkCall(element, node, owner)) return code;
    std::string name(action);
    if (std::find(node->actions.begin(), node->actions.end(), name) == node->actions.end())
        return ax_error::actionUnsupported;
    // A refusal maps an action's name to the code it fails with, and is tested before any effect
    // runs, so a refused action changes nothing.
    if (auto refusal = node->source.value("refuse", Json::object()); refusal.contains(name))
        return refusal[name].get<int>();
    // Behaviour declared for the action replaces the built-in toggle. Without it, pressing turns 0
    // or a missing number into 1 and any other number into 0.
    if (node->behaviour.contains(name)) {
        model_.runEffects(node->behaviour[name], node);
    } else if (name == AX::Press && (node->role() == AX::CheckBox || node->role() == AX::RadioButton)) {
        auto current = node->attributes[AX::Value].number().value_or(0);
        node->attributes[AX::Value] = Value(int64_t(current == 0 ? 1 : 0));
    }
    // AXRaise changes nothing: raising orders windows, and the sim keeps AXWindows order stable.
    return ax_error::success;
}

AXResult<Element> SimAccessibility::elementAtPosition(const Element& application, float x, float y) {
    std::lock_guard guard(model_.lock());
    std::shared_ptr<Node> node;
    App* owner = nullptr;
    if (int code = checkCall(application, node, owner)) return AXResult<Element>::fail(code);
    // Only the owning application's windows are searched, in the model's order, and the first one
    // with a hit wins.
    for (auto& w : model_.windowsOf(owner->info.pid))
        if (auto hit = deepestAt(w, Point{x, y})) return AXResult<Element>::ok(model_.elementFor(hit));
    return AXResult<Element>::fail(ax_error::noValue);
}

// The application element's own switches for web content. The value set is
// kept on the application node, so tests can see which switches were thrown.
int SimAccessibility::setApplicationAttribute(App& target, const std::string& attribute, const Value& value) {
    const Json& web = target.config.contains("web") ? target.config["web"] : Json::object();
    if (attribute == AX::ManualAccessibility) {
        // Manual accessibility must be enabled by the configuration, whereas the enhanced
        // interface below is accepted unless the configuration turns it off.
        if (!web.value("acceptsManualAccessibility", false)) return ax_error::attributeUnsupported;
    } else if (attribute == AX::EnhancedUserInterface) {
        if (!web.value("acceptsEnhancedUserInterface", true)) return ax_error::attributeUnsupported;
    } else {
        return ax_error::attributeUnsupported;
    }
    target.root->attributes[attribute] = value;
    // The first accepted switch builds the web content, some time later.
    if (web.contains("content") && !target.root->attributes.count("sim.webBuilt")) {
        // Marked when the build is scheduled, not when it is done, so a second switch thrown
        // during the delay does not add the content twice.
        target.root->attributes["sim.webBuilt"] = Value(true);
        // The callback gets its own copies of the pid and the content, because it may run after
        // this call has returned.
        Pid pid = target.info.pid;
        Json content = web["content"];
        // The change belongs to the model, which may outlive this service.
        model_.schedule(web.value("buildAfterMs", 0) / 1000.0, [&model = model_, pid, content] {
            // The parent is looked up when the delay ends, so it reflects the windows of that
            // moment; if none is left alive, the content is dropped.
            std::shared_ptr<Node> parent;
            if (content.contains("parent")) {
                parent = model.findNode(content["parent"].get<std::string>(), pid);
            } else if (auto windows = model.windowsOf(pid); !windows.empty()) {
                parent = windows.front();
            }
            if (!parent || !parent->alive) return;
            for (auto& child : content.value("elements", Json::array()))
                parent->children.push_back(model.buildNode(child, pid, parent));
        });
    }
    return ax_error::success;
}

}  // namespace brivane::platform::sim
