#include "service/dispatch.h"

#include <exception>
#include <utility>

#include "apps/methods.h"
#include "input/actions.h"
#include "menus/methods.h"
#include "service/status.h"
#include "window/state.h"

namespace brivane {

namespace {

using Handler = Json (*)(Context&, const Json&);

// Compared in order, exactly and case-sensitively.
const std::pair<const char*, Handler> methodTable[] = {
    {"status", statusMethod},
    {"request_permissions", requestPermissionsMethod},
    {"list_apps", listAppsMethod},
    {"launch_app", launchAppMethod},
    {"get_window_state", getWindowStateMethod},
    {"menu_items", menuItemsMethod},
    {"menu", menuMethod},
    {"activate", activateMethod},
    {"click", clickMethod},
    {"set_value", setValueMethod},
    {"type_text", typeTextMethod},
    {"paste", pasteMethod},
    {"select_text", selectTextMethod},
    {"restore_front", restoreFrontMethod},
    {"press_key", pressKeyMethod},
    {"scroll", scrollMethod},
    {"drag", dragMethod},
    {"perform_action", performActionMethod},
};

}  // namespace

Json handle(Context& context, const std::string& method, const Json& params) {
    if (method != "status" && method != "request_permissions" && !context.ax().isProcessTrusted())
        throw RPCError("Accessibility permission is not granted to Brivane Computer Helper");
    for (auto& [name, handler] : methodTable)
        if (method == name) return handler(context, params);
    throw RPCError("unknown method '" + method + "'");
}

bool runsOffMain(const Context& context, const std::string& method, const Json& params) {
    return context.offMainMethods.count(method) > 0 || (method == "get_window_state" && isTrue(params, "screenshot"));
}

void requestStep(Context& context, const std::string& method, const Json& params, Json& reply) {
    auto run = [&] {
        try {
            reply["result"] = handle(context, method, params);
        } catch (const RPCError& error) {
            reply["error"] = Json{{"message", error.message}};
        } catch (const std::exception& error) {
            reply["error"] = Json{{"message", std::string(error.what())}};
        } catch (...) {
            reply["error"] = Json{{"message", "unknown error"}};
        }
    };
    if (runsOffMain(context, method, params))
        run();
    else
        context.platform.runtime().runSync(run);
    if (!reply.contains("result") && !reply.contains("error"))
        reply["error"] = Json{{"message", "the helper is shutting down"}};
}

}  // namespace brivane
