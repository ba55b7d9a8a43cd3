// The backend against gtk3-widget-factory, launched the way "launch_app"
// launches: found by name among the desktop entries, started through GIO.
#include <map>

#include "desktop.h"

namespace brivane::linux_test {
namespace {

TEST(WidgetFactory, LaunchedByNameAndReadWhole) {
    REQUIRE_DESKTOP();
    auto& workspace = desktop()->workspace();
    auto& ax = desktop()->accessibility();
    auto entry = workspace.urlForApplication("gtk3-widget-factory");  // the desktop id
    if (!entry) GTEST_SKIP() << "gtk3-widget-factory is not installed";
    EXPECT_TRUE(entry->ends_with(".desktop"));
    EXPECT_EQ(workspace.urlForApplication("gtk3-widget-factory.desktop"), entry);
    EXPECT_EQ(workspace.urlForApplication("widget FACTORY"), entry) << "the entry's name, in any letter case";
    EXPECT_FALSE(workspace.urlForApplication("no-such-application-anywhere"));

    std::optional<platform::RunningApp> launched;
    std::optional<std::string> error;
    // The callback writes to locals captured by reference and the next ASSERT reads them at once,
    // so this test relies on openApplication calling back before it returns.
    workspace.openApplication(*entry, true, [&](auto app, auto e) {
        launched = std::move(app);
        error = std::move(e);
    });
    ASSERT_TRUE(launched) << error.value_or("");
    ASSERT_GT(launched->pid, 0);
    // Stands ahead of the remaining ASSERTs because a failing one returns from the test at once,
    // and the guard has to exist by then.
    TerminateAtEnd reap{launched->pid};

    std::vector<Element> windows;
    // The predicate both stores and tests the list, so the poll that succeeds leaves its windows
    // behind and windows.front() below has an element to return.
    ASSERT_TRUE(waitFor([&] { return !(windows = ax::windows(ax, launched->pid)).empty(); }, 20));
    auto running = workspace.runningApplication(launched->pid);
    ASSERT_TRUE(running);
    EXPECT_EQ(running->bundleIdentifier, "gtk3-widget-factory");
    EXPECT_EQ(running->bundlePath, entry);
    EXPECT_EQ(running->activationPolicy, 0);

    // Every element of the first page answers the reads a window rendering makes.
    std::map<std::string, int> roles;
    int elements = 0;
    // Returning false means "not this one", which keeps the search going through the whole tree.
    // The counts are the real result, and what findElement returns is dropped.
    findElement(windows.front(), [&](const Element& e) {
        ++elements;
        auto role = ax::text(ax, e, "AXRole");
        EXPECT_TRUE(role) << "every element has a role";
        roles[role.value_or("?")]++;
        ax::frame(ax, e);
        ax::actions(ax, e);
        return false;
    });
    EXPECT_GT(elements, 100);
    // Indexing the map creates a zero for a role that was not met, so a missing kind fails as 0 >
    // 0 with its name.
    for (const char* role : {"AXButton", "AXCheckBox", "AXRadioButton", "AXSlider", "AXTextField"})
        EXPECT_GT(roles[role], 0) << role;
    EXPECT_EQ(roles["AXWindow"], 1);
}

}  // namespace
}  // namespace brivane::linux_test
