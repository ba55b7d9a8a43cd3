#include "input/requests.h"

#include <algorithm>

#include "ax/text.h"

namespace brivane {

std::optional<platform::Point> readPoint(const Json& params, const char* xKey, const char* yKey) {
    auto x = readDouble(params, xKey);
    auto y = readDouble(params, yKey);
    if (!x || !y) return std::nullopt;
    return platform::Point{*x, *y};
}

ClickRequest readClickRequest(const Json& params) {
    return {readWindowRequest(params), readString(params, "button").value_or("left"),
            readInt(params, "count").value_or(1), readPoint(params, "x", "y")};
}

ScrollRequest readScrollRequest(const Json& params) {
    return {readWindowRequest(params), ax::lowercase(readString(params, "direction").value_or("down")),
            int32_t(std::clamp<int64_t>(readInt(params, "amount").value_or(5), 1, 50)), readPoint(params, "x", "y")};
}

DragRequest readDragRequest(const Json& params) {
    return {readWindowRequest(params), readPoint(params, "from_x", "from_y"), readPoint(params, "to_x", "to_y")};
}

StringRequest readStringRequest(const Json& params, const char* key) {
    return {readWindowRequest(params), readString(params, key)};
}

}  // namespace brivane
