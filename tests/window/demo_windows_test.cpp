// The window model on the demo desktop's settings and library windows.
#include <gtest/gtest.h>

#include "platform/sim/desktop.h"
#include "core/context.h"
#include "window/lookup.h"
#include "window/registry.h"
#include "window/state.h"

using namespace brivane;
using platform::sim::Desktop;

namespace {

// These must match the process ids in the demo desktop, which the tests use to pick an
// application.
constexpr platform::Pid settingsPid = 760, libraryPid = 770;

// Finds the text, then walks back to the nearest '[' and parses from there; stoll stops at the
// ']'. For "[12] Button \"Refresh\" (Press)" and a search for "Button \"Refresh\"" that gives 12.
// The searched text must start after the number, with no other '[' in between. Gives -1 when the
// text is absent.
int64_t numberOf(const std::string& tree, const std::string& lineEnd) {
    auto at = tree.find(lineEnd);
    if (at == std::string::npos) return -1;
    auto open = tree.rfind('[', at);
    return std::stoll(tree.substr(open + 1));
}

}  // namespace

TEST(DemoWindows, SettingsWindowReadsAsAnOutline) {
    auto d = Desktop::demo();
    core::Context ctx(*d);
    std::string tree = window::getWindowStateMethod(ctx, {{"pid", settingsPid}})["tree"];
    EXPECT_NE(tree.find("SecureTextField \"Password\" = (hidden)"), std::string::npos) << tree;
    EXPECT_EQ(tree.find("correct horse"), std::string::npos);
    EXPECT_NE(tree.find("PopUpButton \"Appearance\" = \"Automatic\" (Press, ShowMenu)"), std::string::npos);
    EXPECT_NE(tree.find("RadioButton \"Advanced\" = \"0\" disabled (Press)"), std::string::npos);
    EXPECT_NE(tree.find("Blocked site 06.example"), std::string::npos);
    EXPECT_EQ(tree.find("Blocked site 30.example"), std::string::npos) << "rows below the window are left out";
}

TEST(DemoWindows, LibraryOverflowsTheDefaultLimit) {
    auto d = Desktop::demo();
    core::Context ctx(*d);
    auto result = window::getWindowStateMethod(ctx, {{"pid", libraryPid}});
    EXPECT_EQ(result["elements"], 350);
    EXPECT_EQ(result["truncated"], true);
    auto whole = window::getWindowStateMethod(ctx, {{"pid", libraryPid}, {"max_elements", 3000}});
    EXPECT_EQ(whole["truncated"], false);
}

TEST(DemoWindows, RebuiltRefreshButtonKeepsItsNumber) {
    auto d = Desktop::demo();
    core::Context ctx(*d);
    std::string tree = window::getWindowStateMethod(ctx, {{"pid", settingsPid}})["tree"];
    int64_t refresh = numberOf(tree, "Button \"Refresh\" (Press)");
    ASSERT_GE(refresh, 0) << tree;
    auto before = window::cachedElement(ctx, refresh, window::windowAt(ctx, settingsPid, 0));
    ASSERT_EQ(d->accessibility().performAction(before, "AXPress"), 0);
    auto after = window::cachedElement(ctx, refresh, window::windowAt(ctx, settingsPid, 0));
    EXPECT_FALSE(after == before);
    EXPECT_EQ(after, d->elementFor(d->findNode("settings-refresh")));

    auto diff = window::getWindowStateMethod(ctx, {{"pid", settingsPid}, {"diff", true}});
    EXPECT_EQ(diff["diff"], true);
    EXPECT_NE(diff["tree"].get<std::string>().find("Synced just now"), std::string::npos) << diff["tree"];
}

TEST(DemoWindows, ScreenshotPicksTheOnScreenWindow) {
    auto d = Desktop::demo();
    core::Context ctx(*d);
    auto result = window::getWindowStateMethod(ctx, {{"pid", settingsPid}, {"tree", false}, {"screenshot", true}, {"max_edge", 320}});
    EXPECT_EQ(result["screenshot"]["width"], 320);
    EXPECT_EQ(result["screenshot"]["height"], 240);
}
