#include "apps/methods.h"

namespace brivane {

Json listAppsMethod(Context&, const Json&) { throw RPCError("'list_apps' is not available in this build yet"); }
Json launchAppMethod(Context&, const Json&) { throw RPCError("'launch_app' is not available in this build yet"); }
Json activateMethod(Context&, const Json&) { throw RPCError("'activate' is not available in this build yet"); }
Json restoreFrontMethod(Context&, const Json&) { throw RPCError("'restore_front' is not available in this build yet"); }

}  // namespace brivane
