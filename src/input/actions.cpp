// The pointer and accessibility-action methods: "click", "scroll", "drag" and
// "perform_action". Each reads its parameters and resolves the window and the
// element before it brings anything forward, and tries the quiet
// accessibility route before synthetic input.
#include "input/actions.h"

#include <algorithm>

#include "apps/activation.h"
#include "ax/readers.h"
#include "ax/text.h"
#include "input/events.h"
#include "input/targeting.h"
#include "window/lookup.h"
#include "window/registry.h"
#include "window/settle.h"
#include "platform/ax_names.h"

namespace brivane {

namespace {

Json via(const char* route) { return Json{{"via", route}}; }

bool hasAction(Context& context, const platform::Element& element, const std::string& name) {
    auto names = ax::actions(context.ax(), element);
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

Json clickMethod(Context& context, const Json& params) {
    WindowRef w = windowWithWebContent(context, params);
    std::string button = readString(params, "button").value_or("left");
    int64_t count = readInt(params, "count").value_or(1);
    if (params.contains("element")) {
        platform::Element element = cachedElement(context, params, w);
        if (button == "left" && count == 1 && hasAction(context, element, AX::Press) &&
            context.ax().performAction(element, AX::Press) == platform::ax_error::success)
            return settleAndAnswer(context, params, w.pid, w.index, via("accessibility"));
        activate(context, w.pid, w.element);
        mouseClick(context, pointerTarget(context, w.element, element, elementNumber(params)), button, count);
        return settleAndAnswer(context, params, w.pid, w.index, via("pointer"));
    }
    auto x = readDouble(params, "x");
    auto y = readDouble(params, "y");
    if (!x || !y) throw RPCError("give an element number or x and y");
    activate(context, w.pid, w.element);
    mouseClick(context, screenPoint(context, w.element, *x, *y), button, count);
    return settleAndAnswer(context, params, w.pid, w.index, via("pointer"));
}

Json scrollMethod(Context& context, const Json& params) {
    WindowRef w = windowWithWebContent(context, params);
    std::string direction = ax::lowercase(readString(params, "direction").value_or("down"));
    int32_t amount = int32_t(std::clamp<int64_t>(readInt(params, "amount").value_or(5), 1, 50));
    platform::Point at;
    auto x = readDouble(params, "x");
    auto y = readDouble(params, "y");
    if (params.contains("element")) {
        at = pointerTarget(context, w.element, cachedElement(context, params, w), elementNumber(params));
    } else if (x && y) {
        at = screenPoint(context, w.element, *x, *y);
    } else {
        auto frame = ax::frame(context.ax(), w.element);
        if (!frame) throw RPCError("the window has no position");
        at = {frame->midX(), frame->midY()};
    }
    // Checked only now, so that element and point errors are reported first.
    if (direction != "up" && direction != "down" && direction != "left" && direction != "right")
        throw RPCError("direction must be up, down, left or right");
    if (scrollWithoutPointer(context, w.pid, at, direction, amount))
        return settleAndAnswer(context, params, w.pid, w.index, via("accessibility"));
    activate(context, w.pid, w.element);
    // Positive wheel distances scroll up and left.
    int32_t dx = direction == "left" ? amount : direction == "right" ? -amount : 0;
    int32_t dy = direction == "up" ? amount : direction == "down" ? -amount : 0;
    scrollWheel(context, at, dx, dy);
    return settleAndAnswer(context, params, w.pid, w.index, via("pointer"));
}

Json dragMethod(Context& context, const Json& params) {
    WindowRef w = windowWithWebContent(context, params);
    auto fromX = readDouble(params, "from_x");
    auto fromY = readDouble(params, "from_y");
    auto toX = readDouble(params, "to_x");
    auto toY = readDouble(params, "to_y");
    if (!fromX || !fromY || !toX || !toY) throw RPCError("drag needs from_x, from_y, to_x, to_y");
    activate(context, w.pid, w.element);
    platform::Point from = screenPoint(context, w.element, *fromX, *fromY);
    platform::Point to = screenPoint(context, w.element, *toX, *toY);
    mouseDrag(context, from, to);
    return settleAndAnswer(context, params, w.pid, w.index);
}

Json performActionMethod(Context& context, const Json& params) {
    WindowRef w = windowWithWebContent(context, params);
    auto requested = readString(params, "action");
    if (!requested) throw RPCError("missing string 'action'");
    platform::Element element = cachedElement(context, params, w);
    // The exact name, a readable label in any case ("press", "Reply"), or the
    // name without its "AX" prefix ("ShowMenu").
    std::string wanted = ax::lowercase(*requested);
    std::string prefixed = "AX" + *requested;
    std::optional<std::string> chosen;
    for (const auto& name : ax::actions(context.ax(), element)) {
        if (name == *requested || ax::lowercase(ax::actionLabel(name)) == wanted || name == prefixed) {
            chosen = name;
            break;
        }
    }
    if (!chosen) chosen = requested->rfind("AX", 0) == 0 ? *requested : prefixed;
    int code = context.ax().performAction(element, *chosen);
    if (code != platform::ax_error::success)
        throw RPCError(ax::sanitizeUtf8(*chosen) + " failed (AXError " + std::to_string(code) +
                       "); use an action listed for that element");
    return settleAndAnswer(context, params, w.pid, w.index);
}

}  // namespace brivane
