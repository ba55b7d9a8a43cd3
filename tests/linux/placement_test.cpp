// Frames where they are shown: the rules that place a toolkit's window and
// the trees inside it, and the element at a control's centre on toolkits that
// measure differently (Qt 5 without decorations, LibreOffice's own widgets
// from above GTK's menu bar).
#include "desktop.h"
#include "platform/linux/placement.h"
#include "writer.h"

namespace brivane::linux_test {
namespace {

using platform::Point;
using platform::Rect;
using platform::linux_backend::embeddedShift;
using platform::linux_backend::placeWindow;

TEST(Placement, WindowsOnTheirFrameWindow) {
    // The frame adds 1 pixel left and right, 20 above and 5 below: 1 + 700 + 1 = 702 and 20 + 500
    // + 5 = 525. The two sizes differ, so a reported size can match only one of them.
    const Rect client{290, 269, 700, 500}, frame{289, 249, 702, 525};
    struct Case {
        const char* name;
        Rect reported, client, frame;
        std::optional<Point> shift;  // none: taken as reported
    };
    // The size tells which rectangle the toolkit measured, and the shift is that rectangle's
    // corner minus the reported one. In the case without decorations, 290 - 5 = 285 and 269 - 5 =
    // 264. A size matching neither gives no placement rather than a guess.
    const std::vector<Case> cases = {
        {"measured with the decorations (GTK 3)", frame, client, frame, Point{0, 0}},
        {"measured as the client area (Qt 5)", client, client, frame, Point{0, 0}},
        {"the client area measured from the window's corner", {0, 0, 700, 500}, client, frame, Point{290, 269}},
        {"the frame measured from the window's corner", {0, 0, 702, 525}, client, frame, Point{289, 249}},
        {"no decorations: client and frame are one", {5, 5, 700, 500}, client, client, Point{285, 264}},
        {"a size of neither (GTK 4's shadow)", {290, 269, 690, 490}, client, frame, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto placed = placeWindow(c.reported, c.client, c.frame);
        // Must stop the case on a mismatch: the lines below read *c.shift, which holds a value
        // only when placed does.
        ASSERT_EQ(placed.has_value(), c.shift.has_value());
        if (!placed) continue;
        // The result is the whole frame with decorations, even when the toolkit reported only its
        // client area.
        EXPECT_EQ(placed->frame, c.frame);
        EXPECT_EQ(placed->shift, *c.shift);
    }
}

// A child of exactly its holder's size is taken to fill it, so its shift is the holder's corner
// minus its own: 44 - 19 = 25. In the second case 60 - 85 = -25 cancels that outer shift for a
// tree that measures correctly. One pixel of difference in size, or an empty area, means no shift.
TEST(Placement, TreesThatFillTheirHolderFromElsewhere) {
    struct Case {
        const char* name;
        Rect holder, child;
        Point shift;
    };
    const std::vector<Case> cases = {
        {"measured from above the menu bar", {0, 44, 1280, 980}, {0, 19, 1280, 980}, {0, 25}},
        {"and a tree inside measured right again", {4, 60, 189, 34}, {4, 85, 189, 34}, {0, -25}},
        {"in place", {10, 10, 50, 20}, {10, 10, 50, 20}, {0, 0}},
        {"another size: no telling", {10, 10, 50, 20}, {0, 0, 50, 21}, {0, 0}},
        {"no area", {10, 10, 0, 20}, {0, 0, 0, 20}, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(embeddedShift(c.holder, c.child), c.shift);
    }
}

// The element at the centre of each control's frame is that control.
void expectHitsAtCentres(Pid pid, const Element& window,
                         const std::vector<std::function<bool(const Element&)>>& controls) {
    auto& ax = desktop()->accessibility();
    for (size_t i = 0; i < controls.size(); ++i) {
        SCOPED_TRACE("control " + std::to_string(i));
        auto control = findElement(window, controls[i]);
        // A failed ASSERT here leaves only this helper, skipping the remaining controls; the
        // calling test continues after the call.
        ASSERT_TRUE(control);
        auto frame = ax::frame(ax, *control);
        ASSERT_TRUE(frame);
        // The search starts at the application, not the window, so the point has to be right on
        // the screen. A frame shifted wrongly puts its centre on a neighbour, and an element
        // merely containing the control, or lying inside it, fails the comparison below as well.
        auto hit = ax.elementAtPosition(ax.applicationElement(pid), float(frame->midX()), float(frame->midY()));
        ASSERT_TRUE(hit.succeeded()) << "at " << frame->midX() << ", " << frame->midY();
        EXPECT_EQ(*hit.value, *control) << ax::text(ax, *hit.value, "AXRole").value_or("?") << " \""
                                        << ax::text(ax, *hit.value, "AXTitle").value_or("") << "\"";
    }
}

TEST(Placement, ElementAtAControlsCentreOnQt) {
    REQUIRE_DESKTOP();
    if (!std::filesystem::exists("/usr/bin/featherpad")) GTEST_SKIP() << "featherpad is not installed";
    RunningProgram app({"featherpad"});
    auto window = app.firstWindow();
    ASSERT_TRUE(window);
    expectHitsAtCentres(app.pid(), *window,
                        {hasRoleAndTitle("AXButton", "New"), hasRoleAndTitle("AXMenuBarItem", "Edit")});
}

TEST(Placement, ElementAtAControlsCentreOnLibreOffice) {
    REQUIRE_DESKTOP();
    if (!Writer::installed()) GTEST_SKIP() << "LibreOffice is not installed";
    Writer writer;
    ASSERT_GT(writer.pid(), 0) << "LibreOffice Writer showed no window";
    auto& ax = desktop()->accessibility();
    std::optional<Element> window;
    // If several titles match, the last window listed is used. A window without a title is read as
    // "" and cannot match.
    for (const auto& w : ax::windows(ax, writer.pid()))
        if (ax::text(ax, w, "AXTitle").value_or("").find("LibreOffice Writer") != std::string::npos) window = w;
    ASSERT_TRUE(window);
    // A button of LibreOffice's own toolbar, and a GTK field inside that toolbar.
    auto fontName = findElement(*window, hasRoleAndTitle("AXGroup", "Font Name"));
    ASSERT_TRUE(fontName);
    // Searched inside the Font Name group, since the role alone could find some other text field
    // of the window first.
    auto field = findElement(*fontName, [&](const Element& e) { return ax::text(ax, e, "AXRole") == "AXTextField"; });
    ASSERT_TRUE(field);
    // The field is recognised by equality with the element found above, so a second walk from the
    // window has to yield an equal element for it.
    expectHitsAtCentres(writer.pid(), *window,
                        {hasRoleAndTitle("AXCheckBox", "Bold"), [&](const Element& e) { return e == *field; }});
}

}  // namespace
}  // namespace brivane::linux_test
