#include <gtest/gtest.h>

#include "apps/methods.h"
#include "apps/summary.h"
#include "platform/sim/desktop.h"

using namespace brivane;
using core::Json;
using platform::sim::Desktop;

namespace {

class ListApps : public ::testing::Test {
protected:
    std::unique_ptr<Desktop> d = Desktop::fromFile(BRIVANE_FIXTURES_DIR "/apps-desktop.json");
    core::Context ctx{*d};
};

TEST_F(ListApps, ListsRegularApplicationsInPlatformOrder) {
    Json apps = apps::listAppsMethod(ctx, Json::object());
    std::vector<int> pids;
    for (auto& app : apps) pids.push_back(app["pid"].get<int>());
    // The helper (accessory), 102 (accessory) and 103 (background) are left out.
    EXPECT_EQ(pids, (std::vector<int>{100, 101, 104, 105, 106, 107}));
    EXPECT_EQ(apps[0], (Json{{"name", "Files"}, {"bundleId", "com.example.files"}, {"pid", 100}, {"active", true},
                             {"windows", {{{"window", 0}, {"title", "Home"}, {"size", {800, 600}}}}}}));
    EXPECT_EQ(apps[2], (Json{{"name", "Windowless"}, {"bundleId", "com.example.windowless"}, {"pid", 104},
                             {"active", false}, {"windows", Json::array()}}));
}

TEST_F(ListApps, WindowSummariesCarrySizeAndMinimizedOnlyWhenKnown) {
    Json apps = apps::listAppsMethod(ctx, Json::object());
    Json expected = {
        {{"window", 0}, {"title", "Draft"}, {"size", {640, 480}}},
        {{"window", 1}, {"title", "Old notes"}, {"size", {300, 200}}, {"minimized", true}},
        {{"window", 2}, {"title", ""}},  // position without size: no "size"
        {{"window", 3}, {"title", ""}, {"size", {0, std::numeric_limits<int64_t>::max()}}},
    };
    EXPECT_EQ(apps[1]["windows"], expected);
}

TEST_F(ListApps, ActiveFollowsTheFrontmostApplication) {
    d->workspace().activateApplication(107);
    Json apps = apps::listAppsMethod(ctx, Json::object());
    for (auto& app : apps) EXPECT_EQ(app["active"], app["pid"] == 107) << app["name"];
}

TEST_F(ListApps, QuitApplicationsDisappear) {
    d->terminateApp(101);
    for (auto& app : apps::listAppsMethod(ctx, Json::object())) EXPECT_NE(app["pid"], 101);
}

TEST_F(ListApps, SummaryWithoutAccessibilityHasNoWindows) {
    d->setPermissions(false, true);
    auto files = d->workspace().runningApplication(100);
    ASSERT_TRUE(files);
    EXPECT_EQ(apps::appSummary(ctx, *files)["windows"], Json::array());
}

TEST_F(ListApps, RunningAppMatchesIdentifierOrNameIgnoringCase) {
    struct Case {
        const char* name;
        std::optional<int> pid;
    };
    const std::vector<Case> cases = {
        {"Editor", 101}, {"EDITOR", 101}, {"com.example.EDITOR", 101}, {"menu extra", 102},  // any policy
        {"indexer", 103}, {"Editor.app", std::nullopt}, {"edit", std::nullopt}, {"", std::nullopt},
    };
    for (auto& c : cases) {
        auto found = apps::runningApp(ctx, c.name);
        EXPECT_EQ(found ? std::optional<int>(found->pid) : std::nullopt, c.pid) << c.name;
    }
}

TEST_F(ListApps, FindApplicationUrlSearchesTheUsualFoldersInOrder) {
    struct Case {
        std::string name;
        std::optional<std::string> path;
    };
    const std::vector<Case> cases = {
        {"/No/Such/Thing.app", "/No/Such/Thing.app"},  // absolute paths are taken as they are
        {"com.example.clock", "/System/Applications/Clock.app"},
        {"com.example.editor", "/Applications/Editor.app"},  // a running application's bundle
        {"Clock", "/System/Applications/Clock.app"},
        {"Clock.app", "/System/Applications/Clock.app"},
        {"Clock.APP", std::nullopt},  // the suffix test is case-sensitive
        {"Twin", "/System/Applications/Twin.app"},
        {"Monitor", "/Applications/Utilities/Monitor.app"},
        {"Sketchpad", "/Users/tester/Applications/Sketchpad.app"},
        {"Nothing", std::nullopt},
    };
    for (auto& c : cases) EXPECT_EQ(apps::findApplicationURL(ctx, c.name), c.path) << c.name;
}

}  // namespace
