#include "platform/linux/atspi/form_labels.h"

#include <algorithm>
#include <cmath>

namespace brivane::platform::linux_backend {

namespace {

// Frames meet across a pixel or two where toolkits round.
constexpr double slack = 2;

bool overlaps(double from1, double to1, double from2, double to2) { return from1 < to2 && from2 < to1; }

// Whether any sibling but the two is drawn in the gap between them.
bool anythingBetween(const Rect& gap, const std::vector<Beside>& siblings, size_t label, const Rect& field) {
    for (size_t at = 0; at < siblings.size(); ++at) {
        if (at == label) continue;
        const Rect& other = siblings[at].frame;
        if (other == field || other.isEmpty()) continue;
        if (overlaps(other.minX(), other.maxX(), gap.minX(), gap.maxX()) &&
            overlaps(other.minY(), other.maxY(), gap.minY(), gap.maxY()))
            return true;
    }
    return false;
}

}  // namespace

std::optional<size_t> labelBeside(const Rect& field, const std::vector<Beside>& siblings) {
    if (field.isEmpty()) return std::nullopt;
    const double height = field.maxY() - field.minY();
    // How far from the field its label may stand: a column of labels as wide
    // as the longest, beside a column of fields.
    const double farthestLeft = std::max(200.0, 2 * height);
    const double farthestAbove = std::max(24.0, height);

    std::optional<size_t> left, above;
    double leftGap = 0, leftOff = 0, aboveGap = 0;
    for (size_t at = 0; at < siblings.size(); ++at) {
        if (!siblings[at].label) continue;
        const Rect& label = siblings[at].frame;
        if (label.isEmpty() || label == field) continue;
        if (label.maxX() <= field.minX() + slack && label.midY() >= field.minY() && label.midY() <= field.maxY()) {
            // Of labels as near, the one level with the field's first line
            // (a tall field beside a column of labels).
            double gap = std::max(0.0, field.minX() - label.maxX());
            double off = std::abs(label.midY() - (field.minY() + std::min(height, 30.0) / 2));
            if (gap > farthestLeft) continue;
            if (!left || gap < leftGap - slack || (gap <= leftGap + slack && off < leftOff))
                left = at, leftGap = gap, leftOff = off;
        } else if (label.maxY() <= field.minY() + slack && label.minX() >= field.minX() - height &&
                   label.minX() < field.minX() + (field.maxX() - field.minX()) / 2) {
            double gap = std::max(0.0, field.minY() - label.maxY());
            if (gap <= farthestAbove && (!above || gap < aboveGap)) above = at, aboveGap = gap;
        }
    }
    if (left) {
        const Rect& label = siblings[*left].frame;
        Rect gap{label.maxX(), field.minY(), std::max(0.0, field.minX() - label.maxX()), height};
        if (gap.width <= slack || !anythingBetween(gap, siblings, *left, field)) return left;
        return std::nullopt;
    }
    if (above) {
        const Rect& label = siblings[*above].frame;
        Rect gap{field.minX(), label.maxY(), field.maxX() - field.minX(), std::max(0.0, field.minY() - label.maxY())};
        if (gap.height <= slack || !anythingBetween(gap, siblings, *above, field)) return above;
    }
    return std::nullopt;
}

}  // namespace brivane::platform::linux_backend
