#include "apps/methods.h"

#include <set>
#include <utility>

#include "apps/activation.h"
#include "apps/summary.h"
#include "window/registry.h"

namespace brivane::apps {

using core::Json;

Json listAppsMethod(core::Context& context, const Json&) {
    Json apps = Json::array();
    std::set<platform::Pid> running;
    for (auto& app : context.workspace().runningApplications()) {
        running.insert(app.pid);
        if (app.activationPolicy == 0) apps.push_back(appSummary(context, app));
    }
    std::erase_if(context.lastWindows, [&](const auto& entry) { return !running.contains(entry.first); });
    return apps;
}

Json activateMethod(core::Context& context, const Json& params) {
    window::WindowRef target = window::windowWithWebContent(context, core::readWindowRequest(params));
    activate(context, target.pid, target.element);
    return Json{{"ok", true}};
}

Json restoreFrontMethod(core::Context& context, const Json&) {
    auto& workspace = context.workspace();
    auto before = std::exchange(context.frontBeforeHelper, std::nullopt);
    auto broughtForward = std::exchange(context.appBroughtForward, std::nullopt);
    if (!before || !broughtForward) return Json{{"restored", false}};
    // Only while the application the helper brought forward is still in
    // front: if the user has moved elsewhere since, that choice stands.
    auto front = workspace.frontmostApplication();
    if (!front || front->pid != *broughtForward) return Json{{"restored", false}};
    auto previous = workspace.runningApplication(*before);
    if (!previous || previous->terminated) return Json{{"restored", false}};
    workspace.activateApplication(*before);
    return Json{{"restored", true}};
}

}  // namespace brivane::apps
