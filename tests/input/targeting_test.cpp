// Window points, element centres and accessibility text editing.
#include <gtest/gtest.h>

#include "input/form_fixture.h"
#include "input/targeting.h"

namespace brivane {
namespace {

using platform::Point;
using platform::Range;
using platform::Value;
using platform::sim::Desktop;
using testing::formDesktop;
using testing::formPid;
using testing::valueOf;

// Checks the helpers that turn window points and elements into screen points, and those that
// select text, insert text and scroll through accessibility attributes. The tests hand elements to
// the helpers and then compare the nodes behind them, the simulated clock or the exact error text.
// Many are tables of cases run against one desktop, with the field or bar set again before each
// case where the earlier one would have changed it. The last test builds small desktops of its
// own, because it needs a chosen nesting depth.
struct Targeting : ::testing::Test {
    std::unique_ptr<Desktop> desktop = formDesktop();
    core::Context context{*desktop};
    platform::Element element(const std::string& id) { return desktop->elementFor(desktop->findNode(id)); }

    // Returns the message of the RPCError that the call throws, so whole messages can be compared.
    // A call that succeeds gives "<no error>", which fails the comparison with a readable text;
    // other exception types pass through and fail the test.
    std::string failure(const std::function<void()>& call) {
        try {
            call();
        } catch (const core::RPCError& error) {
            return error.message;
        }
        return "<no error>";
    }
};

TEST_F(Targeting, ScreenPointInsideTheWindowBoundsInclusive) {
    auto window = element("form-window");  // at (100, 50), 800 by 600
    // A window point is added to the window's origin, and both the first and the last corner count
    // as inside: (800, 600) gives (900, 650).
    EXPECT_EQ(input::screenPoint(context, window, 0, 0), (Point{100, 50}));
    EXPECT_EQ(input::screenPoint(context, window, 800, 600), (Point{900, 650}));
    // Fractions survive the conversion; only error messages cut them.
    EXPECT_EQ(input::screenPoint(context, window, 12.5, 7.25), (Point{112.5, 57.25}));
}

TEST_F(Targeting, ScreenPointOutsideTheWindowNamesThePointCutTowardZero) {
    struct Case {
        double x, y;
        std::string message;
    };
    // The bounds are tested on the uncut number: 800.5 is refused although the message shows 800,
    // which would itself be inside. -0.5 must print as 0 without a sign. -1e19 lies below the
    // 64-bit integer range, and NaN compares false with every bound, so a check that only looks
    // for values beyond the edges would let it in.
    const std::vector<Case> cases = {
        {800.5, 10, "point (800, 10) is outside the window (800×600)"},
        {-0.5, 10, "point (0, 10) is outside the window (800×600)"},
        {900.5, -3, "point (900, -3) is outside the window (800×600)"},
        {10, 600.01, "point (10, 600) is outside the window (800×600)"},
        {-1e19, 0, "point (-10000000000000000000, 0) is outside the window (800×600)"},
        {std::numeric_limits<double>::quiet_NaN(), 0, "point (nan, 0) is outside the window (800×600)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(failure([&] { input::screenPoint(context, element("form-window"), c.x, c.y); }), c.message);
    }
    // Far beyond the 64-bit range: all 301 digits, no overflow in the conversion.
    std::string huge = failure([&] { input::screenPoint(context, element("form-window"), 1e300, 0); });
    EXPECT_EQ(huge.rfind("point (1", 0), 0u);
    // The digits start after the 7 characters of "point (", and 1e300 has 301 of them, so the rest
    // of the message must begin at offset 308.
    EXPECT_EQ(huge.find(", 0) is outside the window (800×600)"), std::string("point (").size() + 301);
    EXPECT_EQ(failure([&] { input::screenPoint(context, context.ax().applicationElement(formPid), 1, 1); }),
              "the window has no position");
}

TEST_F(Targeting, AWindowWithANegativeSizeSpansBackFromItsOrigin) {
    auto window = desktop->findNode("form-window");
    window->attributes["AXPosition"] = Value(Point{900, 650});
    // From (900, 650) this size reaches back to (100, 50), the same area as before. Window points
    // count from that top left corner, so (800, 600) is again (900, 650), and the message shows
    // the size without signs.
    window->attributes["AXSize"] = Value(platform::Size{-800, -600});
    EXPECT_EQ(input::screenPoint(context, element("form-window"), 800, 600), (Point{900, 650}));
    EXPECT_EQ(failure([&] { input::screenPoint(context, element("form-window"), 10, -1); }),
              "point (10, -1) is outside the window (800×600)");
}

TEST_F(Targeting, CenterNeedsAnArea) {
    EXPECT_EQ(input::center(context, element("submit")), (Point{760, 615}));
    // An element without an area and one without any position give the same message.
    EXPECT_EQ(failure([&] { input::center(context, element("collapsed")); }), "the element has no position on screen");
    EXPECT_EQ(failure([&] { input::center(context, context.ax().applicationElement(formPid)); }),
              "the element has no position on screen");
}

TEST_F(Targeting, SelectTextFindsTheFirstOccurrenceInUtf16Units) {
    struct Case {
        std::string value, wanted;
        Range range;
    };
    // Ranges are start and length in UTF-16 units. An emoji takes two, so "🎉" after two others
    // starts at 4 and is 2 long. The decomposed "Café" takes 5 units, with the accent as the
    // fifth, which puts the separate "e" at 6. An empty search text selects the whole value.
    const std::vector<Case> cases = {
        {"Save as Save", "", {0, 12}},
        {"Save as Save", "Save", {0, 4}},
        {"one two two", "two", {4, 3}},
        {"😀😀🎉😀😀😀😀😀😀😀", "🎉", {4, 2}},
        {"é😀x", "x", {3, 1}},
        {"Cafe\u0301 e", "Caf\u00e9", {0, 5}},  // a precomposed "é" finds a decomposed one
        {"Cafe\u0301 e", "e", {6, 1}},           // and "e" never takes half of it
    };
    auto field = element("name");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value + " / " + c.wanted);
        ASSERT_EQ(context.ax().setAttributeValue(field, "AXValue", Value(c.value)), 0);
        input::selectText(context, c.wanted, field);
        EXPECT_EQ(desktop->findNode("name")->selection, c.range);
    }
}

TEST_F(Targeting, SelectTextFailures) {
    auto field = element("name");
    context.ax().setAttributeValue(field, "AXValue", Value("Save"));
    std::string sixty(60, 'x');
    // The search is case-sensitive. In messages a line break becomes a space, and text longer than
    // 40 characters is cut there and given an ellipsis.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"save", "\"save\" is not in the element's text"},
        {"Save as", "\"Save as\" is not in the element's text"},
        {"two\nlines", "\"two lines\" is not in the element's text"},
        {sixty, "\"" + std::string(40, 'x') + "…\" is not in the element's text"},
    };
    for (const auto& [wanted, message] : cases) EXPECT_EQ(failure([&] { input::selectText(context, wanted, field); }), message);

    context.ax().setAttributeValue(field, "AXValue", Value(""));
    // Empty search text means the whole value, but here there is nothing to take.
    EXPECT_EQ(failure([&] { input::selectText(context, "", field); }), "the element has no text to select");
    EXPECT_EQ(failure([&] { input::selectText(context, "", element("submit")); }), "the element has no text to select");
    // The field reads "1234", so "12" is found and the refusal comes from the selection itself.
    EXPECT_EQ(failure([&] { input::selectText(context, "12", element("locked")); }), "the element does not allow selecting text");
}

TEST_F(Targeting, InsertTextReportsWhetherTheTextArrived) {
    double start = desktop->now();
    EXPECT_TRUE(input::insertText(context, "Ada Lovelace", element("name")));
    EXPECT_EQ(valueOf(*desktop, "name"), "Ada Lovelace");
    // The clock is the desktop's own, so the 30 ms spent on a successful insert can be checked
    // almost exactly.
    EXPECT_NEAR(desktop->now() - start, 0.030, 1e-9);

    // Accepted and ignored; not settable at all; accepted but rewritten.
    EXPECT_FALSE(input::insertText(context, "new", element("stubborn")));
    EXPECT_EQ(valueOf(*desktop, "stubborn"), "fixed");
    start = desktop->now();
    EXPECT_FALSE(input::insertText(context, "5678", element("locked")));
    EXPECT_EQ(valueOf(*desktop, "locked"), "1234");
    // A field that cannot be set is turned down before any waiting, hence the exact comparison.
    EXPECT_EQ(desktop->now(), start);
    // A field that shows something else after the insert is set back to what
    // it was, or keys would bring the text a second time; one that cannot be
    // set back is no success either, and says what it reads.
    EXPECT_EQ(failure([&] { input::insertText(context, "2468", element("pin")); }),
              "inserting the text left the element reading \"****\" and it could not be put back; read the window "
              "before acting on it again");
}

TEST_F(Targeting, InsertTextChecksOnlyTheFirstTwentyCharacters) {
    // 25 family emoji (several code points each): the check looks for the first 20 clusters.
    std::string family = "👨‍👩‍👧";
    // Each family is one cluster of five code points, three people and two joiners. Twenty
    // clusters are thus 100 code points, and the two ways of counting would cut the text at
    // different places.
    std::string text;
    for (int i = 0; i < 25; ++i) text += family;
    EXPECT_TRUE(input::insertText(context, text, element("name")));
}

TEST_F(Targeting, ScrollWithoutPointerMovesTheBarAndClamps) {
    struct Case {
        double start;
        std::string direction;
        int32_t amount;
        double end;
    };
    // One unit of amount moves the bar by 0.01: 0.5 down 5 gives 0.55. From 0.98 the sum would be
    // 1.03 and is held at 1.0. A clamped move still returns true, since the bar did change.
    const std::vector<Case> cases = {
        {0.98, "down", 5, 1.0}, {0.02, "up", 5, 0.0}, {0.5, "down", 5, 0.55}, {0.5, "up", 50, 0.0},
    };
    Point overRow{560, 110};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction + " from " + std::to_string(c.start));
        desktop->findNode("list-bar")->attributes["AXValue"] = Value(c.start);
        EXPECT_TRUE(input::scrollWithoutPointer(context, formPid, overRow, c.direction, c.amount));
        EXPECT_NEAR(*desktop->findNode("list-bar")->attributes["AXValue"].number(), c.end, 1e-12);
    }
    // A bar that takes the value and does not move: the wheel is left to scroll.
    desktop->findNode("list-bar")->attributes["AXValue"] = Value(0.5);
    desktop->findNode("list-bar")->ignoreSets = true;
    EXPECT_FALSE(input::scrollWithoutPointer(context, formPid, overRow, "down", 5));
    // Lets the bar move again, so that the refusals below come from their own causes.
    desktop->findNode("list-bar")->ignoreSets = false;
    EXPECT_FALSE(input::scrollWithoutPointer(context, formPid, overRow, "left", 5));  // no horizontal bar
    EXPECT_FALSE(input::scrollWithoutPointer(context, formPid, Point{760, 615}, "down", 5));  // not in a scroll area
    EXPECT_FALSE(input::scrollWithoutPointer(context, formPid, Point{5000, 5000}, "down", 5));  // nothing there
    EXPECT_FALSE(input::scrollWithoutPointer(context, 9999, overRow, "down", 5));  // no such process
}

// A view `depth` levels inside its scroll area.
std::unique_ptr<Desktop> nestedDesktop(int depth) {
    platform::sim::Json leaf = {{"role", "AXStaticText"}, {"frame", {10, 10, 20, 20}}};
    // Starts at 1 because the text itself is the first level: depth 30 wraps it in 29 groups, and
    // the area is then 30 parent steps away from it.
    for (int i = 1; i < depth; ++i)
        leaf = {{"role", "AXGroup"}, {"frame", {0, 0, 100, 100}}, {"children", {leaf}}};
    platform::sim::Json area = {
        {"role", "AXScrollArea"}, {"frame", {0, 0, 100, 100}},
        {"children",
         {leaf, {{"role", "AXScrollBar"}, {"value", 0.5}, {"frame", {95, 0, 5, 100}}, {"settable", {"AXValue"}}}}}};
    platform::sim::Json fixture = {
        {"apps", {{{"pid", 1}, {"windows", {{{"role", "AXWindow"}, {"frame", {0, 0, 100, 100}}, {"children", {area}}}}}}}}};
    return std::make_unique<Desktop>(fixture);
}

TEST(ScrollWithoutPointerDepth, ThirtyParentStepsAtMost) {
    // Both desktops have the same settable bar, so only the distance from the text at (15, 15) to
    // the scroll area decides the result.
    for (auto [depth, reached] : std::vector<std::pair<int, bool>>{{30, true}, {31, false}}) {
        SCOPED_TRACE(depth);
        auto desktop = nestedDesktop(depth);
        core::Context context(*desktop);
        EXPECT_EQ(input::scrollWithoutPointer(context, 1, Point{15, 15}, "down", 5), reached);
    }
}

}  // namespace
}  // namespace brivane
