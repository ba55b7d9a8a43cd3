#include "service/dispatch.h"

#include <exception>
#include <iterator>
#include <utility>

#include "apps/methods.h"
#include "input/actions.h"
#include "input/clipboard.h"
#include "menus/methods.h"
#include "service/method_names.h"
#include "service/status.h"
#include "window/settle.h"
#include "window/element_text.h"
#include "window/find.h"
#include "window/state.h"
#include "window/wait.h"

namespace brivane::service {

using core::Json;

namespace {

using Handler = Json (*)(core::Context&, const Json&);

// Which thread runs a method. The main thread serves the platform's event
// loop; a method that waits on another process's answer for long (a launch,
// a screen capture) runs on the connection's thread instead.
enum class Thread { main, connection, connectionForScreenshots };

struct Method {
    const char* name;
    Handler handler;
    bool needsPermission;  // refused without the Accessibility permission
    Thread thread;
    bool settles = false;  // an action that waits for its window and answers "changed"
};

// Compared in order, exactly and case-sensitively.
constexpr Method methodTable[] = {
    {"status", statusMethod, false, Thread::main},
    {"request_permissions", requestPermissionsMethod, false, Thread::main},
    {"list_apps", apps::listAppsMethod, true, Thread::main},
    {"launch_app", apps::launchAppMethod, true, Thread::connection},
    {"open", apps::openMethod, true, Thread::connection},
    {"get_window_state", window::getWindowStateMethod, true, Thread::connectionForScreenshots},
    {"menu_items", menus::menuItemsMethod, true, Thread::main},
    {"menu", menus::menuMethod, true, Thread::main, true},
    {"activate", apps::activateMethod, true, Thread::main},
    {"click", input::clickMethod, true, Thread::main, true},
    {"set_value", input::setValueMethod, true, Thread::main, true},
    {"type_text", input::typeTextMethod, true, Thread::main, true},
    {"paste", input::pasteMethod, true, Thread::main, true},
    {"select_text", input::selectTextMethod, true, Thread::main},
    {"restore_front", apps::restoreFrontMethod, true, Thread::main},
    {"press_key", input::pressKeyMethod, true, Thread::main, true},
    {"scroll", input::scrollMethod, true, Thread::main, true},
    {"drag", input::dragMethod, true, Thread::main, true},
    {"perform_action", input::performActionMethod, true, Thread::main, true},
    {"get_text", window::getTextMethod, true, Thread::main},
    {"get_clipboard", input::getClipboardMethod, true, Thread::main},
    {"find_elements", window::findElementsMethod, true, Thread::main},
    {"wait_for", window::waitForMethod, true, Thread::main},
};

// The names clients take from method_names.h are this table's, in its order.
constexpr bool tableHasTheListedNames() {
    if (std::size(methodTable) != methodNames.size()) return false;
    for (size_t at = 0; at < methodNames.size(); ++at)
        if (methodNames[at] != methodTable[at].name) return false;
    return true;
}
static_assert(tableHasTheListedNames(), "a method was added, removed or moved: update service/method_names.h");

// The pointer leads into the constant table and stays valid for the life of the process. An empty
// name, which the session passes when a request has no "method" string, matches no row and gives
// null like any unknown name.
const Method* find(const std::string& name) {
    for (const auto& method : methodTable)
        if (name == method.name) return &method;
    return nullptr;
}

}  // namespace

Json runMethod(core::Context& context, const std::string& name, const Json& params) {
    const Method* method = find(name);
    // The permission is checked first, as for a known method.
    if ((!method || method->needsPermission) && !context.ax().isProcessTrusted())
        throw core::RPCError(context.ax().unavailableReason().value_or(
            "Accessibility permission is not granted to Brivane Computer Helper"));
    if (!method) throw core::RPCError("unknown method '" + name + "'");
    if (!method->settles) return method->handler(context, params);
    window::SignatureBeforeAction before(context, core::readWindowRequest(params));
    return method->handler(context, params);
}

bool runsOffMain(const std::string& name, const Json& params) {
    const Method* method = find(name);
    if (!method) return false;
    return method->thread == Thread::connection ||
           (method->thread == Thread::connectionForScreenshots && core::isTrue(params, "screenshot"));
}

void requestStep(core::Context& context, const std::string& method, const Json& params, Json& reply) {
    auto run = [&] {
        try {
            platform::RequestScope scope(context.platform.runtime());
            reply["result"] = runMethod(context, method, params);
        } catch (const core::RPCError& error) {
            reply["error"] = Json{{"message", error.message}};
        } catch (const std::exception& error) {
            reply["error"] = Json{{"message", std::string(error.what())}};
        } catch (...) {
            reply["error"] = Json{{"message", "unknown error"}};
        }
    };
    if (runsOffMain(method, params))
        run();
    else
        context.platform.runtime().runSync(run);
    if (!reply.contains("result") && !reply.contains("error"))
        reply["error"] = Json{{"message", "the helper is shutting down"}};
}

}  // namespace brivane::service
