/*
 * Brings a check box, toggle or radio button to a requested on or off state and confirms it by
 * reading the state back. setState turns the text into a wanted state, answers at once when the
 * element already reads it, and otherwise tries an accessibility press and then, if the state
 * still differs, one pointer click. Each try counts only once polling shows the wanted state, and
 * success then goes through the window settle step. Refusals and failures leave as RPCError.
 */
#include "input/toggle.h"

#include <algorithm>
#include <array>

#include "apps/activation.h"
#include "ax/readers.h"
#include "ax/text.h"
#include "input/events.h"
#include "input/targeting.h"
#include "window/settle.h"
#include "platform/ax_names.h"

namespace brivane::input {

using core::Json;

namespace {

// A check box reads 1 when ticked, 0 when not and 2 when mixed.
std::optional<bool> stateOf(core::Context& context, const platform::Element& element) {
    // A mixed box, a missing value and any other text give nullopt, which equals neither true nor
    // false in the comparisons below, so a mixed box is pressed whichever state is wanted.
    auto value = ax::text(context.ax(), element, AX::Value);
    if (value == std::optional<std::string>("1")) return true;
    if (value == std::optional<std::string>("0")) return false;
    return std::nullopt;
}

// Whether the element reads `wanted` within a short while: an application
// may apply a press after it has answered it.
bool reaches(core::Context& context, const platform::Element& element, bool wanted) {
    // Nine reads with eight pauses of 40 ms: gives up after about 320 ms plus the time of the
    // reads.
    constexpr int checks = 8;
    constexpr int64_t checkPauseMs = 40;
    for (int check = 0;; ++check) {
        if (stateOf(context, element) == wanted) return true;
        if (check == checks) return false;
        context.clock().sleepMs(checkPauseMs);
    }
}

const char* stateName(std::optional<bool> state) {
    return !state ? "neither checked nor unchecked" : *state ? "checked" : "unchecked";
}

}  // namespace

bool setByState(const std::string& role) { return role == AX::CheckBox || role == AX::RadioButton; }

std::optional<bool> askedState(const std::string& value) {
    static const std::array<const char*, 6> on = {"true", "1", "on", "yes", "checked", "selected"};
    static const std::array<const char*, 6> off = {"false", "0", "off", "no", "unchecked", "unselected"};
    // The whole text must match: " Yes " gives true, "yes please" gives nullopt.
    const std::string asked = ax::lowercase(ax::trimHorizontal(value));
    auto among = [&](const auto& names) {
        return std::any_of(names.begin(), names.end(), [&](const char* name) { return asked == name; });
    };
    if (among(on)) return true;
    if (among(off)) return false;
    return std::nullopt;
}

Json setState(core::Context& context, const core::WindowRequest& target, const window::WindowRef& w,
              const platform::Element& element, const std::string& role, const std::string& value) {
    auto& ax = context.ax();
    const int64_t number = target.elementNumber();
    auto wanted = askedState(value);
    if (!wanted)
        throw core::RPCError(elementName(ax, element, number) + " is set to true or false, not \"" + ax::clip(value, 40) +
                             "\"");
    // Without a value there is nothing to compare before or after a press. A mixed box has one,
    // "2", and passes.
    if (!ax::text(ax, element, AX::Value))
        throw core::RPCError(elementName(ax, element, number) + " shows no state to set: click it instead");
    // Must come before the press, which would turn a box already in the wanted state the other
    // way.
    if (stateOf(context, element) == *wanted) {
        Json answer{{"ok", true}, {"settled_ms", 0}, {"via", "accessibility"}};
        if (context.signatureBeforeAction) answer["changed"] = false;
        return answer;
    }
    // Placed after the check above, so asking a radio button that already reads off to be off
    // succeeds.
    if (role == AX::RadioButton && !*wanted)
        throw core::RPCError(elementName(ax, element, number) +
                             " is cleared by choosing another option of its group, not by itself");
    auto actions = ax::actions(ax, element);
    if (std::find(actions.begin(), actions.end(), AX::Press) != actions.end() &&
        ax.performAction(element, AX::Press) == platform::ax_error::success && reaches(context, element, *wanted))
        return window::settleAndAnswer(context, target, w.pid, w.index, Json{{"via", "accessibility"}});
    // A press that changed nothing leaves the state as it was, so one click
    // cannot undo it: the pointer at the element's own area.
    if (stateOf(context, element) != *wanted) {
        apps::activate(context, w.pid, w.element);
        mouseClick(context, pointerTarget(context, w.element, element, number), "left", 1);
        if (reaches(context, element, *wanted))
            return window::settleAndAnswer(context, target, w.pid, w.index, Json{{"via", "pointer"}});
    }
    throw core::RPCError(elementName(ax, element, number) + " reads " + stateName(stateOf(context, element)) +
                         " after it was pressed and clicked: read the window again");
}

}  // namespace brivane::input
