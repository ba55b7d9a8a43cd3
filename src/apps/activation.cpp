#include "apps/activation.h"
#include "platform/ax_names.h"

namespace brivane::apps {

namespace {

constexpr int activeChecks = 20;
constexpr int64_t activeCheckMs = 25;
// Gives the window server time to finish ordering windows before input is posted.
constexpr int64_t settleAfterActivationMs = 120;

}  // namespace

void activate(core::Context& context, platform::Pid pid, const platform::Element& window) {
    auto& ax = context.ax();
    auto& workspace = context.workspace();
    // Who is in front is read before the window is raised: where raising a
    // window also activates its application (a window manager's activation
    // on Linux), reading it afterwards would find the target already active
    // and record nothing for "restore_front".
    auto target = workspace.runningApplication(pid);
    std::optional<platform::RunningApp> front;
    if (target && !target->active && !context.frontBeforeHelper) front = workspace.frontmostApplication();
    ax.performAction(window, AX::Raise);
    ax.setAttributeValue(window, AX::Main, platform::Value(true));
    if (target && !target->active) {
        if (!context.frontBeforeHelper && front && front->pid != pid) context.frontBeforeHelper = front->pid;
        context.appBroughtForward = pid;
        workspace.activateApplication(pid);
        for (int check = 0; check < activeChecks; ++check) {
            auto current = workspace.runningApplication(pid);
            if (current && current->active) break;
            context.clock().sleepMs(activeCheckMs);
        }
    }
    context.clock().sleepMs(settleAfterActivationMs);
}

}  // namespace brivane::apps
