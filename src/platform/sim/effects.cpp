// Behaviour of the simulated applications: the effects that an action, a
// value change, a timer or an input event has on the desktop. Each effect is
// one JSON object; docs/fixtures.md lists them.
#include <stdexcept>

#include "platform/sim/desktop.h"
#include "platform/sim/values.h"

namespace brivane::platform::sim {

namespace {

std::shared_ptr<Node> target(Desktop& desktop, const Json& effect, const char* member, const std::shared_ptr<Node>& self) {
    if (!effect.contains(member) || effect[member].is_null() || effect[member] == "self") return self;
    return desktop.findNode(effect[member].get<std::string>(), self ? self->pid : 0);
}

std::shared_ptr<Node> windowOf(std::shared_ptr<Node> node) {
    while (node && node->role() != "AXWindow") node = node->parent.lock();
    return node;
}

}  // namespace

void Desktop::runEffects(const Json& effects, const std::shared_ptr<Node>& self) {
    std::lock_guard guard(mutex_);
    if (!effects.is_array()) return;
    for (const Json& effect : effects) {
        if (!effect.is_object()) continue;
        if (effect.contains("set")) {
            const Json& set = effect["set"];
            auto node = target(*this, set, "target", self);
            if (!node) continue;
            node->attributes[set.at("attribute").get<std::string>()] = valueFromJson(set.at("value"));
        } else if (effect.contains("toggle")) {
            auto node = target(*this, effect, "toggle", self);
            if (!node) continue;
            auto v = node->attributes["AXValue"].number().value_or(0);
            node->attributes["AXValue"] = Value(int64_t(v == 0 ? 1 : 0));
        } else if (effect.contains("increment")) {
            const Json& inc = effect["increment"];
            auto node = target(*this, inc, "target", self);
            if (!node) continue;
            std::string attribute = inc.value("attribute", std::string("AXValue"));
            auto& value = node->attributes[attribute];
            int64_t next = int64_t(value.number().value_or(0)) + inc.value("by", int64_t(1));
            if (value.isText() || inc.value("asText", false)) {
                std::string text = inc.value("prefix", std::string()) + std::to_string(next);
                if (auto* old = value.get<std::string>()) {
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
                    if (f) fresh->attributes["AXPosition"] = Value(Point{f->x + effect["offset"].at(0).get<double>(), f->y + effect["offset"].at(1).get<double>()});
                }
            }
        } else if (effect.contains("remove")) {
            if (auto node = target(*this, effect, "remove", self)) removeNode(node);
        } else if (effect.contains("insert")) {
            const Json& insert = effect["insert"];
            auto parent = target(*this, insert, "parent", self);
            if (!parent) continue;
            auto child = buildNode(insert.at("element"), parent->pid, parent);
            size_t index = std::min<size_t>(insert.value("index", parent->children.size()), parent->children.size());
            parent->children.insert(parent->children.begin() + long(index), child);
        } else if (effect.contains("openWindow")) {
            Pid pid = effect.value("pid", self ? self->pid : 0);
            App* a = app(pid);
            if (!a) continue;
            auto window = buildNode(effect["openWindow"], pid, a->root);
            // New windows come first, as the frontmost window does.
            a->root->children.insert(a->root->children.begin(), window);
        } else if (effect.contains("closeWindow")) {
            auto node = effect["closeWindow"] == "self" ? windowOf(self) : target(*this, effect, "closeWindow", self);
            if (node) removeNode(node);
        } else if (effect.contains("focus")) {
            auto node = target(*this, effect, "focus", self);
            if (node) setFocus(node->pid, node);
        } else if (effect.contains("quit")) {
            terminateApp(effect["quit"].is_number() ? effect["quit"].get<Pid>() : (self ? self->pid : 0));
        } else if (effect.contains("after")) {
            Json later = effect.value("do", Json::array());
            std::weak_ptr<Node> weakSelf = self;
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
