#include "platform/linux/placement.h"

namespace brivane::platform::linux_backend {

namespace {
bool sameSize(const Rect& a, const Rect& b) { return a.width == b.width && a.height == b.height; }
}  // namespace

std::optional<WindowPlacement> placeWindow(const Rect& reported, const Rect& client, const Rect& frame) {
    // The frame window first: without decorations the two are one size, and
    // a frame-sized report is then measured from the frame's corner anyway.
    const Rect* measured = sameSize(reported, frame) ? &frame : sameSize(reported, client) ? &client : nullptr;
    if (!measured) return std::nullopt;
    return WindowPlacement{frame, Point{measured->x - reported.x, measured->y - reported.y}};
}

Point embeddedShift(const Rect& parent, const Rect& onlyChild) {
    if (!sameSize(parent, onlyChild) || parent.isEmpty()) return {};
    return Point{parent.x - onlyChild.x, parent.y - onlyChild.y};
}

}  // namespace brivane::platform::linux_backend
