/*
 * Implements rectangle geometry that also works for negative sizes, and the numeric reading of an
 * attribute value.
 */
#include "platform/types.h"

#include <algorithm>
#include <cmath>

namespace brivane::platform {

// Insetting a 10 by 10 rectangle by 6 would leave a width of -2, so the result is empty.
Rect Rect::inset(double dx, double dy) const {
    Rect r{minX() + dx, minY() + dy, std::abs(width) - 2 * dx, std::abs(height) - 2 * dy};
    if (r.width < 0 || r.height < 0) return Rect{};  // an inset past the centre leaves nothing
    return r;
}

bool Rect::intersects(const Rect& other) const {
    if (isEmpty() || other.isEmpty()) return false;
    // Strict comparisons: rectangles that only share an edge do not intersect.
    return minX() < other.maxX() && other.minX() < maxX() && minY() < other.maxY() && other.minY() < maxY();
}

std::optional<double> Value::number() const {
    if (auto i = get<int64_t>()) return double(*i);
    if (auto d = get<double>()) return *d;
    return std::nullopt;
}

}  // namespace brivane::platform
