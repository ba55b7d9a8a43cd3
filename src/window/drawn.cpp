#include "window/drawn.h"

#include <algorithm>
#include <cmath>

#include "ax/readers.h"
#include "platform/ax_names.h"

namespace brivane::window {

bool drawnByTheApplication(platform::Accessibility& ax, const platform::Element& element, int depth) {
    const auto role = ax::text(ax, element, AX::Role).value_or("");
    if (role == AX::ScrollBar) return depth > 0;
    if (depth > 3 || (role != AX::Group && role != AX::Unknown)) return false;
    if (!ax::text(ax, element, AX::Value).value_or("").empty() || !ax::text(ax, element, AX::Title).value_or("").empty())
        return false;
    auto children = ax::children(ax, element);
    if (children.size() > 8) return false;
    for (const auto& child : children)
        if (!drawnByTheApplication(ax, child, depth + 1)) return false;
    return true;
}

std::string drawnNotice(const platform::Rect& frame) {
    auto whole = [](double v) {
        return std::to_string(int64_t(std::isfinite(v) ? std::clamp(std::round(v), -1e15, 1e15) : 0));
    };
    return "the part of the window at (" + whole(frame.x) + ", " + whole(frame.y) + "), " + whole(frame.width) +
           "\u00d7" + whole(frame.height) + ", is drawn by the application and shows nothing of its content to "
           "accessibility: a screenshot shows what is there";
}

}  // namespace brivane::window
