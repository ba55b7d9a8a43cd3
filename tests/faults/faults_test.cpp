// Faults met in the middle of requests: applications that hang or quit, a
// pasteboard that refuses to be restored. Each request ends in an answer and
// the next request is still served.
#include <gtest/gtest.h>

#include "platform/sim/desktop.h"
#include "service/dispatch.h"

using namespace brivane;
using core::Json;

namespace {

const char* const faultyDesktop = R"({
  "apps": [
    {"pid": 10, "name": "Frozen", "hung": true, "active": true,
     "windows": [{"role": "AXWindow", "title": "Frozen", "frame": [0, 0, 300, 200]}]},
    {"pid": 20, "name": "Quitter", "focused": "field",
     "windows": [{"role": "AXWindow", "title": "Quitter", "frame": [0, 0, 400, 300], "actions": ["AXRaise"], "children": [
       {"id": "now", "role": "AXButton", "title": "Quit now", "frame": [10, 10, 80, 30], "actions": ["AXPress"],
        "on": {"AXPress": [{"quit": true}]}},
       {"id": "later", "role": "AXButton", "title": "Quit soon", "frame": [100, 10, 80, 30], "actions": ["AXPress"],
        "on": {"AXPress": [{"after": 250, "do": [{"quit": true}]}]}},
       {"id": "field", "role": "AXTextField", "title": "Field", "value": "", "frame": [10, 60, 200, 24],
        "settable": ["AXFocused"]}
     ]}]},
    {"pid": 30, "name": "Slow",
     "windows": [{"role": "AXWindow", "title": "Slow", "frame": [0, 0, 400, 300], "children": [
       {"role": "AXButton", "title": "Ready", "frame": [10, 10, 80, 30], "actions": ["AXPress"]},
       {"role": "AXList", "description": "Rows", "frame": [10, 60, 300, 200], "errors": {"AXChildren": -25204}}
     ]}]}
  ],
  "pasteboard": [[["public.utf8-plain-text", "the user's text"], ["public.png", "PNGDATA"]]],
  "pasteboardRefusesWrites": true
})";

struct Faulty : ::testing::Test {
    std::unique_ptr<platform::sim::Desktop> desktop = platform::sim::Desktop::fromText(faultyDesktop);
    core::Context context{*desktop};

    Json call(const std::string& method, const Json& params) {
        Json reply = {{"jsonrpc", "2.0"}, {"id", 1}};
        // In process, without a main loop: the method runs on this thread.
        try {
            reply["result"] = service::runMethod(context, method, params);
        } catch (const core::RPCError& e) {
            reply["error"] = {{"message", e.message}};
        }
        return reply;
    }
};

}  // namespace

TEST_F(Faulty, AHungApplicationCostsABoundedAnswer) {
    struct Case {
        const char* method;
        Json params;
        const char* message;
    } cases[] = {
        {"get_window_state", {{"pid", 10}}, "the app is not responding; try again in a moment"},
        {"click", {{"pid", 10}, {"element", 1}}, "the app is not responding; try again in a moment"},
        {"press_key", {{"pid", 10}, {"key", "escape"}}, "the app is not responding; try again in a moment"},
        {"activate", {{"pid", 10}}, "the app is not responding; try again in a moment"},
        {"menu_items", {{"pid", 10}}, "the app is not responding; try again in a moment"},
    };
    for (auto& c : cases) {
        double before = desktop->now();
        Json reply = call(c.method, c.params);
        ASSERT_TRUE(reply.contains("error")) << c.method << ": " << reply.dump();
        EXPECT_EQ(reply["error"]["message"], c.message) << c.method;
        EXPECT_LT(desktop->now() - before, 3.0) << c.method << " waited too long on the hung application";
    }
    // The hung application still appears in the list, as not responding;
    // it never listed a window to this helper.
    Json apps = call("list_apps", Json::object())["result"];
    bool seen = false;
    for (auto& app : apps)
        if (app["pid"] == 10) {
            seen = true;
            EXPECT_TRUE(app["windows"].empty());
            EXPECT_EQ(app["responding"], false);
        }
    EXPECT_TRUE(seen);
}

// An application that stops answering after it has been read: it is named as
// not responding, keeps the windows it last listed, and no action on it
// answers ok; once it answers again, so does the helper.
TEST_F(Faulty, AnApplicationThatStopsAnsweringIsNamedAsNotResponding) {
    ASSERT_TRUE(call("get_window_state", {{"pid", 20}}).contains("result"));
    auto quitter = [&] {
        Json apps = call("list_apps", Json::object())["result"];
        for (auto& app : apps)
            if (app["pid"] == 20) return app;
        return Json();
    };
    Json before = quitter();
    desktop->app(20)->hung = true;
    const std::string notResponding = "the app is not responding; try again in a moment";
    EXPECT_EQ(call("get_window_state", {{"pid", 20}, {"diff", true}})["error"]["message"], notResponding);
    EXPECT_EQ(call("type_text", {{"pid", 20}, {"element", 3}, {"text", "x"}})["error"]["message"], notResponding);
    EXPECT_EQ(call("press_key", {{"pid", 20}, {"key", "escape"}})["error"]["message"], notResponding);
    Json during = quitter();
    EXPECT_EQ(during["windows"], before["windows"]);
    EXPECT_EQ(during["responding"], false);
    EXPECT_FALSE(before.contains("responding"));

    desktop->app(20)->hung = false;
    Json after = call("get_window_state", {{"pid", 20}, {"diff", true}});
    ASSERT_TRUE(after.contains("result")) << after.dump();
    EXPECT_TRUE(after["result"]["tree"].get<std::string>().starts_with("No changes")) << after.dump();
    EXPECT_FALSE(quitter().contains("responding"));
}

// A read that gives up on part of the window (a child list that did not come
// in time) says so, in its lines and its keys; it is never a smaller tree
// presented as whole, nor a base for the next read's changes.
TEST_F(Faulty, AReadMissingAnUnansweredPartSaysItIsIncomplete) {
    for (bool structured : {false, true}) {
        Json read = call("get_window_state", {{"pid", 30}, {"structured", structured}});
        ASSERT_TRUE(read.contains("result")) << read.dump();
        EXPECT_EQ(read["result"]["incomplete"], true);
        if (!structured) {
            EXPECT_EQ(read["result"]["tree"],
                      "[0] Window \"Slow\"\n [1] Button \"Ready\" (Press)\n [2] List \"Rows\"\n"
                      "\u2026 incomplete: 1 part of the window did not answer in time and is missing; read again");
        }
    }
    Json again = call("get_window_state", {{"pid", 30}, {"diff", true}});
    EXPECT_FALSE(again["result"].contains("diff")) << "an incomplete read is given whole";
    EXPECT_EQ(again["result"]["incomplete"], true);
}

TEST_F(Faulty, AnApplicationThatQuitsDuringAnAction) {
    Json read = call("get_window_state", {{"pid", 20}});
    ASSERT_TRUE(read.contains("result")) << read.dump();

    // Quits as the press is performed: the click is done, the settle wait ends at once.
    Json now = call("click", {{"pid", 20}, {"element", 1}});
    ASSERT_TRUE(now.contains("result")) << now.dump();
    EXPECT_EQ(now["result"]["via"], "accessibility");
    EXPECT_LT(now["result"]["settled_ms"].get<int64_t>(), 1000);

    Json after = call("get_window_state", {{"pid", 20}});
    EXPECT_EQ(after["error"]["message"], "the app has no open windows");
    EXPECT_EQ(call("click", {{"pid", 20}, {"element", 2}})["error"]["message"], "the app has no open windows");
}

TEST_F(Faulty, AnApplicationThatQuitsWhileTheHelperWaitsForItToSettle) {
    ASSERT_TRUE(call("get_window_state", {{"pid", 20}}).contains("result"));
    Json soon = call("click", {{"pid", 20}, {"element", 2}});
    ASSERT_TRUE(soon.contains("result")) << soon.dump();
    // Sampling goes on through the dead window: one change, then stillness.
    EXPECT_LT(soon["result"]["settled_ms"].get<int64_t>(), 2000);
    EXPECT_TRUE(desktop->app(20)->info.terminated);
    EXPECT_TRUE(call("status", Json::object()).contains("result"));
}

TEST_F(Faulty, APasteboardThatRefusesToBeRestoredLeavesNoPastedTextBehind) {
    ASSERT_TRUE(call("get_window_state", {{"pid", 20}}).contains("result"));
    Json reply = call("paste", {{"pid", 20}, {"element", 3}, {"text", "pasted"}});
    ASSERT_TRUE(reply.contains("result")) << reply.dump();
    EXPECT_EQ(reply["result"]["via"], "clipboard");
    // The restore was refused: the pasted text must not linger as if it were the user's.
    for (auto& item : desktop->pasteboardItems())
        for (auto& [type, data] : item.entries) EXPECT_NE(data, std::optional<std::string>("pasted"));
}
