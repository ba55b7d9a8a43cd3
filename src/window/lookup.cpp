#include "window/lookup.h"

#include <cmath>

#include "ax/readers.h"
#include "ax/text.h"
#include "window/registry.h"
#include "window/render.h"
#include "platform/ax_names.h"

namespace brivane {

namespace {

constexpr int64_t recoveryLimit = 3000;
constexpr double unknownDistance = 10000;

double distance(const std::optional<platform::Rect>& a, const std::optional<platform::Rect>& b) {
    if (!a || !b) return unknownDistance;
    return std::hypot(a->midX() - b->midX(), a->midY() - b->midY());
}

std::string goneMessage(int64_t number) {
    return "element " + std::to_string(number) + " is gone; read the window again";
}

}  // namespace

int64_t elementNumber(const Json& params) { return readInt(params, "element").value_or(-1); }

bool isAlive(Context& context, const platform::Element& element) {
    int code = context.ax().copyAttributeValue(element, AX::Role).code;
    return code != platform::ax_error::invalidUIElement && code != platform::ax_error::cannotComplete;
}

platform::Element cachedElement(Context& context, const Json& params, platform::Pid pid, int64_t window) {
    auto requested = readInt(params, "element");
    if (!requested) throw RPCError("missing number 'element'");
    int64_t number = *requested;
    WindowRegistry& known = registry(context, pid, window);
    auto stored = known.byId.find(number);
    if (stored == known.byId.end())
        throw RPCError("element " + std::to_string(number) +
                       " is not known; read the window (computer_state), then use its element numbers");
    if (isAlive(context, stored->second)) return stored->second;

    auto record = known.described.find(number);
    if (record == known.described.end()) throw RPCError(goneMessage(number));
    const ElementDescription old = record->second;  // the re-read may replace records
    auto list = ax::windows(context.ax(), pid);
    if (list.empty()) throw RPCError(goneMessage(number));
    size_t index = window >= 0 && window < int64_t(list.size()) ? size_t(window) : 0;
    formatTree(context.ax(), list[index], recoveryLimit, known);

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
        throw RPCError("element " + std::to_string(number) + " (" + old.role + " \"" + label +
                       "\") is gone; read the window again");
    }
    platform::Element found = *best;
    known.byId[number] = found;
    return found;
}

}  // namespace brivane
