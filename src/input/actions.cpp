// The pointer and accessibility-action methods: "click", "scroll", "drag" and
// "perform_action". Each reads its parameters once, as it begins, resolves the
// window and the element before it brings anything forward, and tries the
// quiet accessibility route before synthetic input.
#include "input/actions.h"

#include <algorithm>

#include "apps/activation.h"
#include "ax/readers.h"
#include "ax/text.h"
#include "input/events.h"
#include "input/requests.h"
#include "input/targeting.h"
#include "window/lookup.h"
#include "window/registry.h"
#include "window/settle.h"
#include "platform/ax_names.h"

namespace brivane::input {

using core::Json;

namespace {

Json via(const char* route) { return Json{{"via", route}}; }

// Matches the full name exactly, case included, unlike performActionMethod, which also accepts
// readable labels.
bool hasAction(core::Context& context, const platform::Element& element, const std::string& name) {
    auto names = ax::actions(context.ax(), element);
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

// An element wins over x and y when both are given. Each path ends in settleAndAnswer, and the
// reply's "via" tells which route did the click.
Json clickMethod(core::Context& context, const Json& params) {
    const ClickRequest request = readClickRequest(params);
    const core::WindowRequest& target = request.target;
    window::WindowRef w = window::windowWithWebContent(context, target);
    if (target.namesElement) {
        platform::Element element = window::cachedElement(context, target.element, w);
        // A press can stand in only for one plain left click, so a right button or a count of 2
        // goes straight to the pointer. The order of the tests matters: the press is performed
        // only if the element lists it, and one that returns an error falls through to the pointer
        // click below.
        if (request.button == "left" && request.count == 1 && hasAction(context, element, AX::Press) &&
            context.ax().performAction(element, AX::Press) == platform::ax_error::success)
            return window::settleAndAnswer(context, target, w.pid, w.index, via("accessibility"));
        apps::activate(context, w.pid, w.element);
        // The target is worked out after activation, so it is read from the window as it stands
        // once brought forward.
        mouseClick(context, pointerTarget(context, w.element, element, target.elementNumber()), request.button,
                   request.count);
        return window::settleAndAnswer(context, target, w.pid, w.index, via("pointer"));
    }
    // Tested before activation, so a request without any target fails without bringing the
    // application forward.
    if (!request.at) throw core::RPCError("give an element number or x and y");
    apps::activate(context, w.pid, w.element);
    mouseClick(context, screenPoint(context, w.element, request.at->x, request.at->y), request.button, request.count);
    return window::settleAndAnswer(context, target, w.pid, w.index, via("pointer"));
}

// Picks the point first, from the element, else from x and y, else from the window itself, and
// then tries two routes at that same point: scrolling without the pointer, and wheel events if
// that returns false.
Json scrollMethod(core::Context& context, const Json& params) {
    const ScrollRequest request = readScrollRequest(params);
    const core::WindowRequest& target = request.target;
    const std::string& direction = request.direction;
    window::WindowRef w = window::windowWithWebContent(context, target);
    platform::Point at;
    if (target.namesElement) {
        at = pointerTarget(context, w.element, window::cachedElement(context, target.element, w),
                           target.elementNumber());
    } else if (request.at) {
        at = screenPoint(context, w.element, request.at->x, request.at->y);
    } else {
        // With no target named, the wheel turns over the middle of the window; only this case
        // needs the window's frame.
        auto frame = ax::frame(context.ax(), w.element);
        if (!frame) throw core::RPCError("the window has no position");
        at = {frame->midX(), frame->midY()};
    }
    // Checked only now, so that element and point errors are reported first.
    if (direction != "up" && direction != "down" && direction != "left" && direction != "right")
        throw core::RPCError("direction must be up, down, left or right");
    // Comes before activation, so a scroll that succeeds here returns without this method bringing
    // the application forward.
    if (scrollWithoutPointer(context, w.pid, at, direction, request.amount))
        return window::settleAndAnswer(context, target, w.pid, w.index, via("accessibility"));
    apps::activate(context, w.pid, w.element);
    // Positive wheel distances scroll up and left.
    int32_t dx = direction == "left" ? request.amount : direction == "right" ? -request.amount : 0;
    // At most one of dx and dy is nonzero. For "down" with an amount of 5, dx is 0 and dy is -5,
    // which scrollWheel posts as -2, -1, -1, -1.
    int32_t dy = direction == "up" ? request.amount : direction == "down" ? -request.amount : 0;
    scrollWheel(context, at, dx, dy);
    return window::settleAndAnswer(context, target, w.pid, w.index, via("pointer"));
}

// Has no accessibility route, so the application is always activated before the drag and the reply
// carries no "via".
Json dragMethod(core::Context& context, const Json& params) {
    const DragRequest request = readDragRequest(params);
    window::WindowRef w = window::windowWithWebContent(context, request.target);
    // Half a drag is refused here, before activation and before the button goes down.
    if (!request.from || !request.to) throw core::RPCError("drag needs from_x, from_y, to_x, to_y");
    apps::activate(context, w.pid, w.element);
    // Both ends are converted after activation and before the first event, so the drag itself
    // cannot shift its own end point.
    platform::Point from = screenPoint(context, w.element, request.from->x, request.from->y);
    platform::Point to = screenPoint(context, w.element, request.to->x, request.to->y);
    mouseDrag(context, from, to);
    return window::settleAndAnswer(context, request.target, w.pid, w.index);
}

// Turns the requested text into one action name, performs it on the element and reports a failure
// with its error code. It posts no pointer events and does not call activate.
Json performActionMethod(core::Context& context, const Json& params) {
    const StringRequest request = readStringRequest(params, "action");
    window::WindowRef w = window::windowWithWebContent(context, request.target);
    const auto& requested = request.text;
    if (!requested) throw core::RPCError("missing string 'action'");
    platform::Element element = window::cachedElement(context, request.target.element, w);
    // The exact name, a readable label in any case ("press", "Reply"), or the
    // name without its "AX" prefix ("ShowMenu").
    std::string wanted = ax::lowercase(*requested);
    // Keeps the case as given: "ShowMenu" becomes "AXShowMenu", but "showmenu" becomes
    // "AXshowmenu" and can match a listed "AXShowMenu" only through its label.
    std::string prefixed = "AX" + *requested;
    std::optional<std::string> chosen;
    // The first listed action that matches in any of the three ways wins, so between two actions
    // with the same label the element's own order decides.
    for (const auto& name : ax::actions(context.ax(), element)) {
        if (name == *requested || ax::lowercase(ax::actionLabel(name)) == wanted || name == prefixed) {
            chosen = name;
            break;
        }
    }
    // A name the element does not list is still tried, and the platform's answer decides. rfind at
    // position 0 is a prefix test: "AXRaise" goes out unchanged, "Raise" as "AXRaise".
    if (!chosen) chosen = requested->rfind("AX", 0) == 0 ? *requested : prefixed;
    int code = context.ax().performAction(element, *chosen);
    // The name may come from the application and hold any bytes, so it is made valid UTF-8 before
    // it enters the message.
    if (code != platform::ax_error::success)
        throw core::RPCError(ax::sanitizeUtf8(*chosen) + " failed (AXError " + std::to_string(code) +
                             "); use an action listed for that element");
    return window::settleAndAnswer(context, request.target, w.pid, w.index);
}

}  // namespace brivane::input
