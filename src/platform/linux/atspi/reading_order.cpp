/*
 * Sorts a container's children in place by position: frames are gathered by index, grouped into
 * rows by their tops, and each row is ordered by left edge. The owned pointers move only at the
 * end.
 */
#include "platform/linux/atspi/reading_order.h"

#include <algorithm>

namespace brivane::platform::linux_backend {

void inReadingOrder(std::vector<Owned>& children, const FrameOf& frameOf) {
    if (children.size() < 2) return;
    struct Placed {
        size_t index;
        Rect frame;
    };
    std::vector<Placed> placed;
    std::vector<size_t> unplaced;
    for (size_t i = 0; i < children.size(); ++i) {
        auto frame = frameOf(children[i].get());
        if (frame && frame->width > 0 && frame->height > 0) placed.push_back({i, *frame});
        else unplaced.push_back(i);
    }
    // Nothing has been moved out yet, so `children` stays as given.
    if (placed.size() < 2) return;
    // Rows: from the top, an element starts a new row unless its top lies
    // above the middle of the row's first element (or of itself, if lower).
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.frame.y < b.frame.y; });
    std::vector<std::pair<size_t, size_t>> rows;  // [begin, end) of placed
    for (size_t i = 0; i < placed.size(); ++i) {
        if (!rows.empty()) {
            // Compared with the row's first element, not the previous one, so slowly descending
            // tops cannot chain into one row.
            const auto& first = placed[rows.back().first].frame;
            const auto& here = placed[i].frame;
            // With a first top of 100 and heights 20 and 30, a top of 109 joins the row and 110
            // starts another.
            if (here.y < first.y + std::min(first.height, here.height) / 2) {
                rows.back().second = i + 1;
                continue;
            }
        }
        rows.push_back({i, i + 1});
    }
    for (auto [begin, end] : rows)
        std::stable_sort(placed.begin() + long(begin), placed.begin() + long(end),
                         [](const Placed& a, const Placed& b) { return a.frame.x < b.frame.x; });
    std::vector<Owned> ordered;
    ordered.reserve(children.size());
    // Each index is in exactly one of `placed` and `unplaced`, so no child is lost or moved twice.
    for (const Placed& p : placed) ordered.push_back(std::move(children[p.index]));
    for (size_t i : unplaced) ordered.push_back(std::move(children[i]));
    children = std::move(ordered);
}

}  // namespace brivane::platform::linux_backend
