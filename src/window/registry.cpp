#include "window/registry.h"

#include <memory>

#include "ax/readers.h"
#include "capture/capture.h"
#include "ax/web.h"

namespace brivane::window {

int64_t WindowRegistry::id(const platform::Element& element) {
    auto [at, added] = numbers.try_emplace(element, nextId);
    if (!added) return at->second;
    byId[nextId] = element;
    return nextId++;
}

void WindowRegistry::beginRead() {
    if (!looks_.empty()) lastLooks_ = std::move(looks_);
    looks_.clear();
    shownInRead_.clear();
    // Room for as many as the last read showed: the tables do not rehash as the read grows.
    looks_.reserve(lastLooks_.size() + 64);
    shownInRead_.reserve(lastLooks_.size() + 64);
}

int64_t WindowRegistry::idInRead(const platform::Element& element, uint64_t looks) {
    auto known = numbers.find(element);
    int64_t number = -1;
    if (known != numbers.end()) {
        if (!shownInRead_.count(known->second)) number = known->second;
    } else if (auto like = lastLooks_.find(looks); like != lastLooks_.end() && !shownInRead_.count(like->second)) {
        number = like->second;
        // The object it named is gone from the tree: forgotten, so that
        // rebuilt objects do not pile up.
        if (auto old = byId.find(number); old != byId.end())
            if (auto entry = numbers.find(old->second); entry != numbers.end() && entry->second == number)
                numbers.erase(entry);
    }
    if (number < 0) number = nextId++;
    numbers.insert_or_assign(element, number);
    byId.insert_or_assign(number, element);
    shownInRead_.insert(number);
    looks_.emplace(looks, number);
    return number;
}

std::string cacheKey(platform::Pid pid, int64_t window) { return std::to_string(pid) + ":" + std::to_string(window); }

WindowRegistry& registry(core::Context& context, platform::Pid pid, int64_t window) {
    auto key = cacheKey(pid, window);
    auto it = context.registries.find(key);
    if (it != context.registries.end() && it->second->byId.size() < WindowRegistry::sizeLimit) return *it->second;
    auto fresh = std::make_shared<WindowRegistry>();
    context.registries[key] = fresh;
    return *fresh;
}

WindowRegistry& registryForRead(core::Context& context, const WindowRef& window) {
    WindowRegistry* known = &registry(context, window.pid, window.index);
    if (known->window && !(*known->window == window.element)) {
        auto fresh = std::make_shared<WindowRegistry>();
        fresh->nextId = known->nextId;
        context.registries[cacheKey(window.pid, window.index)] = fresh;
        known = fresh.get();
    }
    known->window = window.element;
    return *known;
}

std::string noWindowsMessage(core::Context& context, platform::Pid pid) {
    size_t shown = capture::windowsOpen(context, pid);
    if (shown == 0) return "the app has no open windows";
    return "the app has " + std::to_string(shown) + (shown == 1 ? " window" : " windows") +
           " open, but none that accessibility can read: it exposes nothing to it (its toolkit has no "
           "accessibility, or it was started without it; launch_app starts applications with it where their "
           "toolkit has it)";
}

WindowRef windowAt(core::Context& context, platform::Pid pid, int64_t index) {
    bool answered = true;
    auto list = ax::windows(context.ax(), pid, &answered);
    if (!answered) throw core::RPCError(core::notRespondingMessage);
    if (list.empty()) throw core::RPCError(noWindowsMessage(context, pid));
    const int64_t asked = index;
    if (index < 0 || index >= int64_t(list.size())) index = 0;
    return WindowRef{pid, index, list[size_t(index)], asked};
}

WindowRef windowWithWebContent(core::Context& context, const core::WindowRequest& request) {
    platform::Pid pid = request.pid();
    ax::enableWebAccessibility(context, pid);
    return windowAt(context, pid, request.window);
}

}  // namespace brivane::window
