#include "window/state.h"

#include <algorithm>
#include <cmath>

#include "ax/readers.h"
#include "ax/text.h"
#include "capture/capture.h"
#include "core/request.h"
#include "window/changes.h"
#include "window/drawn.h"
#include "window/registry.h"
#include "window/render.h"
#include "platform/ax_names.h"
#include "platform/read_limits.h"

namespace brivane::window {

using core::Json;

namespace {

// Fraction dropped; a size too large for an integer is held at the range's end.
int64_t wholePoints(double v) {
    if (std::isnan(v)) return 0;
    return int64_t(std::clamp(std::trunc(v), -9.2e18, 9.2e18));
}

// The shown elements that have a frame, numbered as in the lines.
std::vector<capture::ScreenMark> shownMarks(const WindowRegistry& known, const std::vector<int64_t>& order) {
    std::vector<capture::ScreenMark> marks;
    for (int64_t number : order) {
        if (number == 0) continue;  // the window itself
        auto described = known.described.find(number);
        if (described != known.described.end() && described->second.frame)
            marks.push_back({number, *described->second.frame});
    }
    return marks;
}

// What the application draws itself over a quarter of the window or more
// (a list it paints, a canvas): the read shows nothing of it, so it says so
// and where, as it does for a program that exposes nothing at all.
std::optional<std::string> drawnPart(core::Context& context, const RenderedTree& tree,
                                     const std::optional<platform::Rect>& window) {
    if (!window) return std::nullopt;
    for (const auto& [element, frame] : tree.wideUnnamed)
        if (drawnByTheApplication(context.ax(), element))
            return drawnNotice({frame.minX() - window->minX(), frame.minY() - window->minY(), frame.width, frame.height});
    return std::nullopt;
}

struct StateRequest {
    core::WindowRequest target;
    bool tree = true;  // false only for a JSON false
    bool screenshot = false, marks = false, structured = false, diff = false;
    int64_t maxElements = defaultElementLimit;  // within the read limits
    int64_t maxEdge = defaultMaxEdge;
};

StateRequest readStateRequest(const Json& params) {
    StateRequest request;
    request.target = core::readWindowRequest(params);
    request.tree = !core::isFalse(params, "tree");
    request.screenshot = core::isTrue(params, "screenshot");
    request.marks = core::isTrue(params, "marks");
    request.structured = core::isTrue(params, "structured");
    request.diff = core::isTrue(params, "diff");
    request.maxElements = std::clamp(core::readInt(params, "max_elements").value_or(defaultElementLimit),
                                     minElementLimit, maxElementLimit);
    request.maxEdge = core::readInt(params, "max_edge").value_or(defaultMaxEdge);
    return request;
}

}  // namespace

Json getWindowStateMethod(core::Context& context, const Json& params) {
    const StateRequest request = readStateRequest(params);
    WindowRef target = windowWithWebContent(context, request.target);
    bool wantsTree = request.tree;
    bool wantsScreenshot = request.screenshot;
    bool wantsMarks = wantsScreenshot && request.marks;
    if (wantsMarks && !wantsTree) throw core::RPCError("\"marks\" numbers the elements of this read's lines: it needs \"tree\"");
    std::vector<capture::ScreenMark> marks;

    Json result = {{"pid", target.pid}, {"window", target.index}};
    result["title"] = ax::displayTitle(ax::text(context.ax(), target.element, AX::Title).value_or(""));
    const auto windowFrame = ax::frame(context.ax(), target.element);
    if (windowFrame) result["size"] = {wholePoints(windowFrame->width), wholePoints(windowFrame->height)};
    // Web content that the application cannot be made to show: say so and
    // what to do, rather than let a page look empty.
    auto& ax = context.ax();
    if (auto notice = ax::text(ax, ax.applicationElement(target.pid), AX::WebAccessibilityNotice))
        result["notice"] = ax::sanitizeUtf8(*notice);

    if (wantsTree) {
        WindowRegistry& known = registryForRead(context, target);
        const bool structured = request.structured;
        RenderedTree tree = formatTree(context.ax(), target.element, request.maxElements, known, structured);
        // Not even the window answered: the application is not responding.
        if (tree.order.empty() && tree.unanswered > 0) throw core::RPCError(core::notRespondingMessage);
        const bool incomplete = tree.unanswered > 0;
        if (structured) {
            result["items"] = std::move(tree.items);
        } else {
            // A read that is missing parts is no base for changes: what did
            // not answer would read as removed. It is given whole, and the
            // last complete read stays the base.
            std::optional<std::string> report;
            if (request.diff && !incomplete) report = treeChanges(known, tree.lines, tree.order, tree.truncated);
            if (report) {
                result["tree"] = std::move(*report);
                result["diff"] = true;
            } else {
                result["tree"] = std::move(tree.text);
            }
            if (!incomplete) {
                known.shownLines = std::move(tree.lines);
                known.shownOrder = tree.order;
            }
        }
        if (auto drawn = drawnPart(context, tree, windowFrame))
            result["notice"] = result.contains("notice") ? result["notice"].get<std::string>() + "; " + *drawn : *drawn;
        if (wantsMarks) marks = shownMarks(known, tree.order);
        result["elements"] = tree.order.size();
        result["truncated"] = tree.truncated;
        if (incomplete) result["incomplete"] = true;
    }

    if (wantsScreenshot) {
        result["screenshot"] = capture::captureWindow(context, target.pid, target.element, request.maxEdge, marks);
    }
    return result;
}

}  // namespace brivane::window
