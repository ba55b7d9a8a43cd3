// A window read with values fetched ahead in bulk must render exactly what a
// read asking each value on its own renders, on windows with cached and with
// transient elements (the widget factory's lists and combo boxes), and on a
// Qt window, whose children no cache holds (a part of the tree listed at once).
#include <spawn.h>

#include "desktop.h"
#include "platform/linux/atspi/accessibility.h"
#include "window/registry.h"
#include "window/render.h"

namespace brivane::linux_test {
namespace {

void enableReadAhead(bool enabled) {
    platform::linux_backend::AtspiLock lock(platform::linux_backend::atspiMutex());
    dynamic_cast<platform::linux_backend::AtspiAccessibility&>(desktop()->accessibility()).readAhead().setEnabled(enabled);
}

std::string render(const Element& window, bool readAhead) {
    enableReadAhead(readAhead);
    window::WindowRegistry registry;
    auto text = window::formatTree(desktop()->accessibility(), window, 100000, registry).text;
    enableReadAhead(true);
    return text;
}

struct Case {
    const char* name;
    std::vector<std::string> argv;
};

TEST(ReadAhead, RendersWhatAskingEachValueRenders) {
    REQUIRE_DESKTOP();
    for (const Case& c : {Case{"form", {testApp("form")}}, Case{"widget factory", {"gtk3-widget-factory"}},
                          Case{"Qt editor", {"featherpad", "--standalone"}}}) {
        SCOPED_TRACE(c.name);
        RunningProgram app(c.argv);
        if (app.pid() <= 0) {
            ADD_FAILURE() << "cannot start " << c.argv.front();
            continue;
        }
        auto window = app.firstWindow(20);
        ASSERT_TRUE(window);
        // Both reads agree once the window has finished drawing; a few tries allow for that.
        // The second read with the read-ahead asks ahead what the first reached.
        std::string asked, fetched, again;
        waitFor([&] {
            asked = render(*window, false);
            fetched = render(*window, true);
            again = render(*window, true);
            return asked == fetched && asked == again && asked == render(*window, false);
        });
        EXPECT_EQ(fetched, asked);
        EXPECT_EQ(again, asked);
        EXPECT_NE(fetched.find("["), std::string::npos) << "the window read shows numbered elements";
    }
}

// GTK announces no child added with gtk_grid_attach or gtk_box_pack_start, so
// libatspi's cache keeps the old children; a window read still shows them.
TEST(ReadAhead, ChildrenAddedWithoutAnnouncementAreSeen) {
    REQUIRE_DESKTOP();
    RunningProgram app({testApp("rebuild")});
    auto window = app.firstWindow(20);
    ASSERT_TRUE(window);
    auto& ax = desktop()->accessibility();
    auto grow = findElement(*window, hasRoleAndTitle("AXButton", "Grow"));
    ASSERT_TRUE(grow);
    for (int round = 1; round <= 2; ++round) {
        std::string text = render(*window, true);
        EXPECT_EQ(text.find("Grown " + std::to_string(round)), std::string::npos) << text;
        ASSERT_EQ(ax.performAction(*grow, "AXPress"), platform::ax_error::success);
        for (const char* where : {" in the grid", " in the box"}) {
            std::string label = "Grown " + std::to_string(round) + where;
            EXPECT_TRUE(waitFor([&] { return (text = render(*window, true)).find(label) != std::string::npos; }, 5))
                << label << " missing from:\n" << text;
        }
    }
}

}  // namespace
}  // namespace brivane::linux_test
