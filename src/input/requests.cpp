/*
 * Each reader builds its struct by position, so the order of the values must follow the order of
 * the fields in the header.
 */
#include "input/requests.h"

#include <algorithm>

#include "ax/text.h"

namespace brivane::input {

using core::Json;

std::optional<platform::Point> readPoint(const Json& params, const char* xKey, const char* yKey) {
    auto x = core::readDouble(params, xKey);
    auto y = core::readDouble(params, yKey);
    if (!x || !y) return std::nullopt;
    return platform::Point{*x, *y};
}

ClickRequest readClickRequest(const Json& params) {
    // Button case and count pass through unaltered, so a count of 0 or -1 reaches the method.
    return {core::readWindowRequest(params), core::readString(params, "button").value_or("left"),
            core::readInt(params, "count").value_or(1), readPoint(params, "x", "y")};
}

ScrollRequest readScrollRequest(const Json& params) {
    // Clamping in 64 bits before narrowing keeps huge amounts from wrapping: 5000000000 becomes
    // 50, and -3 becomes 1.
    return {core::readWindowRequest(params), ax::lowercase(core::readString(params, "direction").value_or("down")),
            int32_t(std::clamp<int64_t>(core::readInt(params, "amount").value_or(5), 1, 50)),
            readPoint(params, "x", "y")};
}

DragRequest readDragRequest(const Json& params) {
    return {core::readWindowRequest(params), readPoint(params, "from_x", "from_y"), readPoint(params, "to_x", "to_y")};
}

StringRequest readStringRequest(const Json& params, const char* key) {
    // An absent string stays distinct from an empty one.
    return {core::readWindowRequest(params), core::readString(params, key)};
}

}  // namespace brivane::input
