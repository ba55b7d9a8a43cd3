// Listing, launching and activation through the real executable.
#include <gtest/gtest.h>

#include "support/helper_process.h"

namespace brivane::test {
namespace {

// Keeps the order of the reply, so the comparisons below check the order of the list as well as
// its members.
std::vector<int> pidsOf(const Json& apps) {
    std::vector<int> pids;
    for (auto& app : apps) pids.push_back(app["pid"].get<int>());
    return pids;
}

TEST(HelperApps, ListsLaunchesAndActivatesOverTheSocket) {
    HelperOptions options;
    options.fixtureFile = fixturePath("apps-desktop.json");
    HelperProcess helper(options);

    Json apps = helper.result("list_apps");
    ASSERT_TRUE(apps.is_array()) << apps.dump();
    EXPECT_EQ(pidsOf(apps), (std::vector<int>{100, 101, 104, 105, 106, 107}));
    // Entry 1 is the app with pid 101, as the comparison above has established.
    EXPECT_EQ(apps[1]["windows"][1]["minimized"], true) << apps.dump();

    Json clock = helper.result("launch_app", {{"app", "Clock"}});
    // Compares the whole object, so a field added to the launch reply fails here too.
    EXPECT_EQ(clock, (Json{{"name", "Clock"}, {"bundleId", "com.example.clock"}, {"pid", 5000}, {"active", true},
                           {"windows", {{{"window", 0}, {"title", "World Clock"}, {"size", {400, 300}}}}}}));
    // A newly launched app is expected at the end of the list.
    EXPECT_EQ(pidsOf(helper.result("list_apps")).back(), 5000);

    Json late = helper.result("launch_app", {{"app", "Late"}});
    EXPECT_EQ(late["windows"][0]["title"], "Finally") << late.dump();

    // A value of the wrong type gets the same message as an absent one.
    Json missing = helper.call("launch_app", {{"app", 42}});
    EXPECT_EQ(missing["error"]["message"], "missing 'app'") << missing.dump();
    Json unknown = helper.call("launch_app", {{"app", "No Such App"}});
    EXPECT_EQ(unknown["error"]["message"], "no app named 'No Such App' was found") << unknown.dump();

    // These calls depend on their order: activating 101 leaves something to restore, the first
    // restore_front uses it up, and the second finds nothing left.
    EXPECT_EQ(helper.result("activate", {{"pid", 101}}), (Json{{"ok", true}}));
    EXPECT_EQ(helper.result("restore_front"), (Json{{"restored", true}}));
    EXPECT_EQ(helper.result("restore_front"), (Json{{"restored", false}}));
    Json gone = helper.call("activate", {{"pid", 99999}});
    EXPECT_EQ(gone["error"]["message"], "the app has no open windows") << gone.dump();
}

TEST(HelperApps, DemoDesktopListsItsApplications) {
    // No fixture is given, so the helper serves its built-in demo desktop.
    HelperProcess helper;
    Json apps = helper.result("list_apps");
    bool chat = false;
    // Looks through the whole list, so the test doesn't depend on the order or number of demo
    // apps.
    for (auto& app : apps) chat = chat || app["name"] == "Chat";
    EXPECT_TRUE(chat) << apps.dump();
    Json editor = helper.result("launch_app", {{"app", "Text Editor"}});
    EXPECT_EQ(editor["windows"][0]["title"], "Untitled") << editor.dump();
}

}  // namespace
}  // namespace brivane::test
