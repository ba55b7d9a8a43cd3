// "list_apps", "launch_app", "open", "activate" and "restore_front".
#pragma once

#include "core/context.h"
#include "core/rpc.h"

namespace brivane {

Json listAppsMethod(Context& context, const Json& params);
Json launchAppMethod(Context& context, const Json& params);
Json openMethod(Context& context, const Json& params);
Json activateMethod(Context& context, const Json& params);
Json restoreFrontMethod(Context& context, const Json& params);

}  // namespace brivane
