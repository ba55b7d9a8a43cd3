// "list_apps", "launch_app", "open", "activate" and "restore_front".
#pragma once

#include "core/context.h"
#include "core/rpc.h"

namespace brivane::apps {

core::Json listAppsMethod(core::Context& context, const core::Json& params);
core::Json launchAppMethod(core::Context& context, const core::Json& params);
core::Json openMethod(core::Context& context, const core::Json& params);
core::Json activateMethod(core::Context& context, const core::Json& params);
core::Json restoreFrontMethod(core::Context& context, const core::Json& params);

}  // namespace brivane::apps
