// Children in the order a person reads them. GTK 2 and 3 list the children
// of a grid or table last attached first, so a form of labelled fields reads
// from the bottom up and a row of unnamed buttons from the right.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "platform/linux/atspi/elements.h"

namespace brivane::platform::linux_backend {

// Puts the children of a layout container (a filler or a panel of GTK 2 or 3)
// in reading order by their frames: rows from the top, each from the left.
// Children without a frame on screen (not shown) follow in the order given.
// `frameOf` gives an element's frame.
using FrameOf = std::function<std::optional<Rect>(AtspiAccessible*)>;
void inReadingOrder(std::vector<Owned>& children, const FrameOf& frameOf);

}  // namespace brivane::platform::linux_backend
