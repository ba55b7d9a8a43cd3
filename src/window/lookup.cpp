#include "window/lookup.h"

#include <cmath>

#include "ax/readers.h"
#include "ax/text.h"
#include "window/registry.h"
#include "window/render.h"
#include "platform/ax_names.h"
#include "platform/read_limits.h"

namespace brivane::window {

namespace {

// A rebuilt element is looked for as far as the largest read reaches.
constexpr int64_t recoveryLimit = maxElementLimit;
constexpr double unknownDistance = 10000;

double distance(const std::optional<platform::Rect>& a, const std::optional<platform::Rect>& b) {
    if (!a || !b) return unknownDistance;
    return std::hypot(a->midX() - b->midX(), a->midY() - b->midY());
}

std::string goneMessage(int64_t number) {
    return "element " + std::to_string(number) + " is gone; read the window again";
}

}  // namespace

bool isAlive(core::Context& context, const platform::Element& element) {
    int code = context.ax().copyAttributeValue(element, AX::Role).code;
    return code != platform::ax_error::invalidUIElement && code != platform::ax_error::cannotComplete;
}

platform::Element cachedElement(core::Context& context, std::optional<int64_t> requested, const WindowRef& window) {
    if (!requested) throw core::RPCError("missing number 'element'");
    int64_t number = *requested;
    const platform::Pid pid = window.pid;
    // A number read in a window that has closed, or whose index another
    // window now holds, would name an element of the wrong window here.
    const bool askedWindowGone = window.asked != window.index && context.registries.count(cacheKey(pid, window.asked));
    WindowRegistry& known = registry(context, pid, window.index);
    if (askedWindowGone || (known.window && !(*known.window == window.element)))
        throw core::RPCError("window " + std::to_string(window.asked) + " is no longer the window element " +
                             std::to_string(number) + " was read in (it closed, or windows opened or closed before it); " +
                             "read the window again (computer_state), then use its element numbers");
    auto stored = known.byId.find(number);
    if (stored == known.byId.end())
        throw core::RPCError("element " + std::to_string(number) +
                             " is not known; read the window (computer_state), then use its element numbers");
    if (isAlive(context, stored->second)) return stored->second;

    auto record = known.described.find(number);
    if (record == known.described.end()) throw core::RPCError(goneMessage(number));
    const ElementDescription old = record->second;  // the re-read may replace records
    formatTree(context.ax(), window.element, recoveryLimit, known);
    // The read gives a rebuilt element that looks as it did, where it was, its number.
    if (auto kept = known.byId.find(number); kept != known.byId.end() && isAlive(context, kept->second))
        return kept->second;

    // Of two equally near look-alikes the older (lower number) wins.
    const platform::Element* best = nullptr;
    int64_t bestNumber = 0;
    double bestDistance = 0;
    for (auto& [candidate, element] : known.byId) {
        if (candidate == number) continue;
        auto look = known.described.find(candidate);
        if (look == known.described.end()) continue;
        if (look->second.role != old.role || look->second.label != old.label) continue;
        if (!isAlive(context, element)) continue;
        double d = distance(look->second.frame, old.frame);
        if (!best || d < bestDistance || (d == bestDistance && candidate < bestNumber))
            best = &element, bestNumber = candidate, bestDistance = d;
    }
    if (!best) {
        std::string label = old.label ? ax::clip(*old.label) : std::string();
        throw core::RPCError("element " + std::to_string(number) + " (" + old.role + " \"" + label +
                             "\") is gone; read the window again");
    }
    platform::Element found = *best;
    known.byId[number] = found;
    return found;
}

}  // namespace brivane::window
