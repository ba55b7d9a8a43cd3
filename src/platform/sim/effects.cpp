// Behaviour of the simulated applications: the effects that an action, a
// value change, a timer or an input event has on the desktop. Each effect is
// one JSON object; docs/fixtures.md lists them.
#include <stdexcept>

#include "platform/sim/model.h"
#include "platform/sim/values.h"
#include "platform/ax_names.h"

namespace brivane::platform::sim {

namespace {

// Checks lists of JSON effects at load time and later applies them to the model's element tree.
// The two validators call each other, because effects can hold elements and elements can hold
// effects. At run time runEffects takes the lock and hands the effects one by one to runEffect,
// which finds the element concerned, relative to the element that owns the behaviour, and changes
// it. A delayed effect goes to the model's schedule and comes back through runEffects when its
// time arrives.
std::shared_ptr<Node> target(Model& model, const Json& effect, const char* member, const std::shared_ptr<Node>& self) {
    // The result is null when self is null, as it can be for a delayed effect whose element has
    // gone, so callers must test it.
    if (!effect.contains(member) || effect[member].is_null() || effect[member] == "self") return self;
    return model.findNode(effect[member].get<std::string>(), self ? self->pid : 0);
}

// Climbs through the parents and returns the node itself if it is already a window, or null when
// no window encloses it.
std::shared_ptr<Node> windowOf(std::shared_ptr<Node> node) {
    while (node && node->role() != AX::Window) node = node->parent.lock();
    return node;
}

// A kind handled in runEffect must also be listed here, or validation refuses the fixture that
// uses it. The order has no meaning.
const char* const effectKinds[] = {"set",  "toggle",      "increment",   "rebuild", "remove", "insert",
                                   "openWindow", "closeWindow", "focus", "quit",    "after"};

void validateElement(const Json& element, int depth);

}  // namespace

// Checks a list of effects when the fixture is loaded, so that a mistake in
// behaviour fails at start-up rather than in the middle of some later request.
void validateEffects(const Json& effects, int depth) {
    // Effects and elements share one depth count, so a chain that alternates between them is
    // bounded too. A list checked at depth 0 that holds an "after" has its inner list checked at
    // depth 1.
    if (depth > 1000) throw std::runtime_error("desktop fixture: effects nest too deeply");
    if (!effects.is_array()) throw std::runtime_error("desktop fixture: effects must be an array, got " + effects.dump());
    for (const Json& effect : effects) {
        if (!effect.is_object()) throw std::runtime_error("desktop fixture: an effect must be an object, got " + effect.dump());
        bool known = false;
        for (const char* kind : effectKinds) known = known || effect.contains(kind);
        if (!known) throw std::runtime_error("desktop fixture: unknown effect " + effect.dump());
        if (effect.contains("set")) {
            // The value is converted further down only so that a conversion that throws does so
            // while loading; the result is dropped.
            const Json& set = effect["set"];
            if (!set.is_object() || !set.contains("attribute") || !set["attribute"].is_string() || !set.contains("value"))
                throw std::runtime_error("desktop fixture: \"set\" needs \"attribute\" and \"value\": " + effect.dump());
            (void)valueFromJson(set["value"]);
        } else if (effect.contains("after")) {
            // The comparison is negated so that a NaN is refused along with negative numbers.
            if (!effect["after"].is_number() || !(effect["after"].get<double>() >= 0))
                throw std::runtime_error("desktop fixture: \"after\" must be a non-negative number: " + effect.dump());
            // A missing "do" counts as an empty list and passes.
            validateEffects(effect.value("do", Json::array()), depth + 1);
        } else if (effect.contains("insert")) {
            const Json& insert = effect["insert"];
            if (!insert.is_object() || !insert.contains("element"))
                throw std::runtime_error("desktop fixture: \"insert\" needs an \"element\": " + effect.dump());
            validateElement(insert["element"], depth + 1);
        } else if (effect.contains("openWindow")) {
            validateElement(effect["openWindow"], depth + 1);
        } else if (effect.contains("increment") && !effect["increment"].is_object()) {
            throw std::runtime_error("desktop fixture: \"increment\" must be an object: " + effect.dump());
        }
    }
}

namespace {

void validateElement(const Json& element, int depth) {
    if (depth > 1000) throw std::runtime_error("desktop fixture: elements nest too deeply");
    if (!element.is_object()) throw std::runtime_error("desktop fixture: an element must be an object");
    if (element.contains("on")) {
        if (!element["on"].is_object()) throw std::runtime_error("desktop fixture: \"on\" must be an object");
        for (auto& [name, effects] : element["on"].items()) validateEffects(effects, depth + 1);
    }
    if (element.contains("children") && element["children"].is_array())
        for (auto& child : element["children"]) validateElement(child, depth + 1);
}

}  // namespace

// Effects run in order, each seeing the changes of those before it. If one throws, the rest are
// abandoned and the earlier changes stay.
void Model::runEffects(const Json& effects, const std::shared_ptr<Node>& self) {
    std::lock_guard guard(mutex_);
    if (!effects.is_array()) return;
    for (const Json& effect : effects) {
        if (!effect.is_object()) continue;
        try {
            runEffect(effect, self);
        } catch (const std::runtime_error&) {
            // Runtime errors pass unchanged; other exceptions, such as the JSON library's type
            // errors or a std::stoll overflow, are wrapped below with the effect's text.
            throw;
        } catch (const std::exception& e) {
            // A value of the wrong shape met at run time: one clear kind of failure.
            throw std::runtime_error("desktop fixture: the effect " + effect.dump() + " cannot run: " + e.what());
        }
    }
}

// The first matching member in the order below decides the effect. A target that cannot be found
// leaves the desktop as it is.
void Model::runEffect(const Json& effect, const std::shared_ptr<Node>& self) {
    {
        if (effect.contains("set")) {
            const Json& set = effect["set"];
            auto node = target(*this, set, "target", self);
            if (!node) return;
            // Assigned directly, without running the element's "change" effects.
            node->attributes[set.at("attribute").get<std::string>()] = valueFromJson(set.at("value"));
        } else if (effect.contains("toggle")) {
            auto node = target(*this, effect, "toggle", self);
            if (!node) return;
            auto v = node->attributes[AX::Value].number().value_or(0);
            // Zero, or a value with no number, becomes 1; any other number becomes 0.
            node->attributes[AX::Value] = Value(int64_t(v == 0 ? 1 : 0));
        } else if (effect.contains("increment")) {
            const Json& inc = effect["increment"];
            auto node = target(*this, inc, "target", self);
            if (!node) return;
            std::string attribute = inc.value("attribute", std::string(AX::Value));
            // An absent attribute is added here as null and counts as 0. The reference stays good
            // because nothing below adds another name to this node.
            auto& value = node->attributes[attribute];
            int64_t next = int64_t(value.number().value_or(0)) + inc.value("by", int64_t(1));
            if (value.isText() || inc.value("asText", false)) {
                std::string text = inc.value("prefix", std::string()) + std::to_string(next);
                if (auto* old = value.get<std::string>()) {
                    // Existing text keeps everything up to its trailing digits and only those are
                    // counted up: "Item 9" becomes "Item 10", and "Item" becomes "Item1". The
                    // prefix serves only when there was no text before.
                    auto digits = old->find_last_not_of("0123456789");
                    auto number = digits == std::string::npos ? *old : old->substr(digits + 1);
                    next = (number.empty() ? 0 : std::stoll(number)) + inc.value("by", int64_t(1));
                    text = (digits == std::string::npos ? std::string() : old->substr(0, digits + 1)) + std::to_string(next);
                }
                value = Value(text);
            } else {
                value = Value(next);
            }
        } else if (effect.contains("rebuild")) {
            if (auto node = target(*this, effect, "rebuild", self)) {
                auto fresh = rebuild(node);
                if (effect.contains("offset") && fresh) {
                    auto f = fresh->frame();
                    // The offset is relative to the rebuilt element's own frame: at 10,20 an
                    // offset of [5, -5] gives 15,15.
                    if (f) fresh->attributes[AX::Position] = Value(Point{f->x + effect["offset"].at(0).get<double>(), f->y + effect["offset"].at(1).get<double>()});
                }
            }
        } else if (effect.contains("remove")) {
            if (auto node = target(*this, effect, "remove", self)) removeNode(node);
        } else if (effect.contains("insert")) {
            const Json& insert = effect["insert"];
            auto parent = target(*this, insert, "parent", self);
            if (!parent) return;
            auto child = buildNode(insert.at("element"), parent->pid, parent);
            // An index past the end is clamped, so 10 among three children appends, as does
            // leaving the index out.
            size_t index = std::min<size_t>(insert.value("index", parent->children.size()), parent->children.size());
            parent->children.insert(parent->children.begin() + long(index), child);
        } else if (effect.contains("openWindow")) {
            Pid pid = effect.value("pid", self ? self->pid : 0);
            App* a = app(pid);
            if (!a) return;
            auto window = buildNode(effect["openWindow"], pid, a->root);
            // New windows come first, as the frontmost window does.
            a->root->children.insert(a->root->children.begin(), window);
        } else if (effect.contains("closeWindow")) {
            // Here "self" means the window around the element, not the element itself. A target
            // given by name is removed as it stands, with no climb to its window.
            auto node = effect["closeWindow"] == "self" ? windowOf(self) : target(*this, effect, "closeWindow", self);
            if (node) removeNode(node);
        } else if (effect.contains("focus")) {
            auto node = target(*this, effect, "focus", self);
            if (node) setFocus(node->pid, node);
        } else if (effect.contains("quit")) {
            // A number names the process to end; any other value ends the application that owns
            // the element.
            terminateApp(effect["quit"].is_number() ? effect["quit"].get<Pid>() : (self ? self->pid : 0));
        } else if (effect.contains("after")) {
            Json later = effect.value("do", Json::array());
            // Held weakly so that a waiting effect does not keep a removed element alive. The JSON
            // is copied because the effect may no longer exist when the timer fires.
            std::weak_ptr<Node> weakSelf = self;
            // The fixture gives milliseconds and the schedule takes seconds: 250 becomes 0.25.
            schedule(effect["after"].get<double>() / 1000.0, [this, later, weakSelf] {
                auto s = weakSelf.lock();
                runEffects(later, s);
            });
        } else {
            throw std::runtime_error("desktop fixture: unknown effect " + effect.dump());
        }
    }
}

}  // namespace brivane::platform::sim
