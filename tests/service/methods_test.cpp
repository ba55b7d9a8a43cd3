// The method table, the permission gate, the thread rule, and the two
// methods that work without the Accessibility permission.
#include <gtest/gtest.h>

#include "service/dispatch.h"
#include "support/running_desktop.h"
#include "service/status.h"
#include "platform/helper_identity.h"

namespace brivane {

using core::Json;
namespace {

std::string errorOf(core::Context& context, const std::string& method, const Json& params = Json::object()) {
    try {
        service::runMethod(context, method, params);
    } catch (const core::RPCError& error) {
        return error.message;
    }
    return "(no error)";
}

TEST(Dispatch, GateComesBeforeTheNameIsLookedUp) {
    auto desktop = platform::sim::Desktop::fromText(R"({"permissions": {"accessibility": false}})");
    core::Context context(*desktop);
    const std::string gate = "Accessibility permission is not granted to Brivane Computer Helper";
    for (const char* method : {"list_apps", "click", "open", "no_such_method", "", "Status"})
        EXPECT_EQ(errorOf(context, method), gate) << method;
    EXPECT_EQ(service::runMethod(context, "status", {})["accessibility"], false);
    desktop->setPermissions(true, true);
    EXPECT_EQ(errorOf(context, "Status"), "unknown method 'Status'");
    EXPECT_EQ(errorOf(context, ""), "unknown method ''");
    EXPECT_EQ(errorOf(context, "status "), "unknown method 'status '");
}

TEST(Dispatch, ThreadRule) {
    auto desktop = platform::sim::Desktop::fromText("{}");
    core::Context context(*desktop);
    struct Case {
        const char* method;
        Json params;
        bool offMain;
    };
    const std::vector<Case> cases = {
        {"launch_app", Json::object(), true},
        {"launch_app", {{"screenshot", false}}, true},
        {"open", {{"target", "/a.txt"}}, true},
        {"get_window_state", {{"screenshot", true}}, true},
        {"get_window_state", {{"screenshot", false}}, false},
        {"get_window_state", {{"screenshot", "true"}}, false},
        {"get_window_state", {{"screenshot", 1}}, false},
        {"get_window_state", Json::object(), false},
        {"status", {{"screenshot", true}}, false},
        {"Launch_app", Json::object(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(service::runsOffMain(c.method, c.params), c.offMain) << c.method << " " << c.params.dump();
}

TEST(Dispatch, RequestStepStoresResultOrErrorOnTheMainLoop) {
    test::RunningDesktop running;
    Json reply{{"jsonrpc", "2.0"}, {"id", 3}};
    service::requestStep(running.context, "status", Json::object(), reply);
    EXPECT_TRUE(reply.contains("result"));
    EXPECT_FALSE(reply.contains("error"));
    Json failed{{"jsonrpc", "2.0"}, {"id", 4}};
    service::requestStep(running.context, "nope", Json::object(), failed);
    EXPECT_EQ(failed["error"], Json({{"message", "unknown method 'nope'"}}));
    EXPECT_FALSE(failed.contains("result"));
}

TEST(StatusMethods, StatusReportsIdentityWithoutPrompting) {
    auto desktop = platform::sim::Desktop::fromText(
        R"({"helper": {"pid": 777, "bundleId": null}, "permissions": {"accessibility": false, "screenRecording": true}})");
    core::Context context(*desktop);
    EXPECT_EQ(service::statusMethod(context, {}), Json({{"version", helperVersion}, {"bundle", ""}, {"pid", 777},
                                              {"accessibility", false}, {"screenRecording", true},
                                              {"platform", "sim"}}));
    EXPECT_EQ(desktop->accessibilityPrompts() + desktop->screenCapturePrompts(), 0);
}

TEST(StatusMethods, RequestPermissionsAsksOnlyForWhatIsMissingAndWanted) {
    struct Case {
        const char* name;
        bool accessibility, screen;  // granted before
        bool grants;                 // the user says yes when asked
        Json params;
        int accessibilityPrompts, screenPrompts;
        bool accessibilityAfter, screenAfter;
    };
    const std::vector<Case> cases = {
        {"both missing, no parameters", false, false, true, Json::object(), 1, 1, true, true},
        {"both missing, user declines", false, false, false, Json::object(), 1, 1, false, false},
        {"accessibility not wanted", false, false, true, {{"accessibility", false}}, 0, 1, false, true},
        {"screen not wanted", false, false, true, {{"screen", false}}, 1, 0, true, false},
        {"non-boolean counts as true", false, false, true, {{"accessibility", 0}, {"screen", "no"}}, 1, 1, true, true},
        {"both granted", true, true, true, Json::object(), 0, 0, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json fixture{{"permissions",
                      {{"accessibility", c.accessibility}, {"screenRecording", c.screen},
                       {"promptGrantsAccessibility", c.grants}, {"promptGrantsScreenRecording", c.grants}}}};
        auto desktop = platform::sim::Desktop::fromText(fixture.dump());
        core::Context context(*desktop);
        EXPECT_EQ(service::requestPermissionsMethod(context, c.params),
                  Json({{"accessibility", c.accessibilityAfter}, {"screenRecording", c.screenAfter}}));
        EXPECT_EQ(desktop->accessibilityPrompts(), c.accessibilityPrompts);
        EXPECT_EQ(desktop->screenCapturePrompts(), c.screenPrompts);
    }
}

}  // namespace
}  // namespace brivane
