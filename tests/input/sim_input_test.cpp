// How the simulated desktop reacts to posted input.
#include <gtest/gtest.h>

#include "input/events.h"
#include "input/form_fixture.h"

namespace brivane {
namespace {

using platform::Point;
using platform::Range;
using platform::Value;
using platform::sim::Desktop;
using testing::formDesktop;
using testing::formPid;
using testing::valueOf;

// Sends clicks, drags, keys and wheel turns through the input functions and then reads the
// simulated desktop itself to see what they changed. Events go in through the context, while the
// results are read from node attributes, selection, focus, the active process and the pasteboard.
// gtest builds a new fixture object for each test, so a test may move, disable or refill nodes
// without affecting the next. The desktop member has to stay declared before the context, because
// the context's initializer dereferences it.
struct SimInput : ::testing::Test {
    std::unique_ptr<Desktop> desktop = formDesktop();
    core::Context context{*desktop};
    std::shared_ptr<platform::sim::Node> node(const std::string& id) { return desktop->findNode(id); }
    bool focused(const std::string& id) { return desktop->app(formPid)->focused.lock() == node(id); }
};

TEST_F(SimInput, ClickPressesTheElementUnderThePointer) {
    input::mouseClick(context, Point{760, 615}, "left", 1);  // "Send", behind the front application's window
    EXPECT_EQ(valueOf(*desktop, "status"), "Sent");
    EXPECT_EQ(desktop->activePid(), formPid);
    // The value is a number, which valueOf gives as text with six decimals.
    input::mouseClick(context, Point{130, 260}, "left", 1);
    EXPECT_EQ(valueOf(*desktop, "agree"), "1.000000");
}

TEST_F(SimInput, ClickHitsTheFrontApplicationFirst) {
    // (200, 100) is inside both the front window (Finder, 0..400 x 0..300) and the form.
    node("status")->attributes["AXValue"] = Value("");
    // Puts the button under the click point, so a click that fell through to the form would press
    // it and fill the emptied status.
    node("submit")->attributes["AXPosition"] = Value(Point{150, 80});
    input::mouseClick(context, Point{200, 100}, "left", 1);
    EXPECT_EQ(valueOf(*desktop, "status"), "");
}

TEST_F(SimInput, PressNeedsTheButtonToComeUpOverTheSameElement) {
    // The button goes down over "submit" and comes up at (10, 10), outside it, so nothing is
    // pressed.
    input::mouseDrag(context, Point{760, 615}, Point{10, 10});
    EXPECT_EQ(valueOf(*desktop, "status"), "Not sent");
    node("submit")->attributes["AXEnabled"] = Value(false);
    input::mouseClick(context, Point{760, 615}, "left", 1);
    EXPECT_EQ(valueOf(*desktop, "status"), "Not sent");
}

TEST_F(SimInput, ClicksInATextFieldPlaceTheCaretOrSelect) {
    node("email")->attributes["AXValue"] = Value("ada lovelace");  // 12 units over 300 points at x 120
    struct Case {
        int64_t count;
        double x;
        Range selection;
    };
    // Each unit is 300 / 12 = 25 points wide. At x 419 the offset is 299 / 25 = 11.96, which must
    // round to 12, not down to 11. A double click at 370 falls on unit 10, inside "lovelace", and
    // selects {4, 8}; a triple click takes all 12 units.
    const std::vector<Case> cases = {{1, 419, {12, 0}}, {1, 120, {0, 0}}, {2, 370, {4, 8}}, {2, 130, {0, 3}}, {3, 200, {0, 12}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " at " + std::to_string(c.x));
        input::mouseClick(context, Point{c.x, 140}, "left", c.count);
        EXPECT_TRUE(focused("email"));
        EXPECT_EQ(node("email")->selection, c.selection);
    }
}

TEST_F(SimInput, KeysEditTheFocusedField) {
    desktop->workspace().activateApplication(formPid);
    desktop->setFocus(formPid, node("email"));
    // The text has 15 units, so this is a caret at its end with nothing selected.
    node("email")->selection = {15, 0};
    struct Step {
        std::string keys;  // pressed with pressKey, or typed when it starts with '>'
        std::string value;
    };
    // The steps share one field and one caret, so each value depends on the steps before it. For
    // example, "left" moves the caret from 15 to 14, and only therefore does "forwarddelete" find
    // the "m" to remove.
    const std::vector<Step> steps = {
        {"backspace", "old@example.co"},
        {">m😀", "old@example.com😀"},
        {"backspace", "old@example.com"},   // the whole surrogate pair
        {"left", "old@example.com"},
        {"forwarddelete", "old@example.co"},
        {"shift+a", "old@example.coA"},
        {"space", "old@example.coA "},
        {"ctrl+b", "old@example.coA "},     // a control combination types nothing
        {"cmd+a", "old@example.coA "},
        {"cmd+c", "old@example.coA "},
        {">new", "new"},
        {"cmd+v", "newold@example.coA "},
        {"cmd+a", "newold@example.coA "},
        {"cmd+x", ""},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.keys);
        if (step.keys[0] == '>') input::typeText(context, step.keys.substr(1));
        else input::pressKey(context, step.keys);
        EXPECT_EQ(valueOf(*desktop, "email"), step.value);
    }
    // Both cmd+c and cmd+x wrote to the pasteboard; one item with the later text shows that the
    // cut replaced the copy.
    ASSERT_EQ(desktop->pasteboardItems().size(), 1u);
    EXPECT_EQ(desktop->pasteboardItems()[0].entries[0].second, "newold@example.coA ");
}

TEST_F(SimInput, ReturnConfirmsOrBreaksTheLine) {
    desktop->workspace().activateApplication(formPid);
    desktop->setFocus(formPid, node("email"));
    input::pressKey(context, "return");
    EXPECT_EQ(valueOf(*desktop, "status"), "Confirmed");
    EXPECT_EQ(valueOf(*desktop, "email"), "old@example.com");

    // Keys go to the active application only.
    desktop->workspace().activateApplication(412);
    input::typeText(context, "zzz");
    EXPECT_EQ(valueOf(*desktop, "email"), "old@example.com");
}

TEST_F(SimInput, WheelMovesTheScrollBarUnderThePointer) {
    input::scrollWheel(context, Point{560, 110}, 0, -10);  // down 10 lines
    EXPECT_NEAR(*node("list-bar")->attributes["AXValue"].number(), 0.60, 1e-12);
    // Far more lines than the bar has room for, so it stops at 0 instead of going negative.
    input::scrollWheel(context, Point{560, 110}, 0, 100);
    EXPECT_NEAR(*node("list-bar")->attributes["AXValue"].number(), 0.0, 1e-12);
    // Scrolls down because the bar is already at 0, where a turn upwards would change nothing even
    // if it reached the bar.
    input::scrollWheel(context, Point{760, 615}, 0, -10);  // not over a scroll area
    EXPECT_NEAR(*node("list-bar")->attributes["AXValue"].number(), 0.0, 1e-12);
}

TEST_F(SimInput, ScrollBarsAreLinkedFromTheirArea) {
    auto bar = node("list")->attributes["AXVerticalScrollBar"].get<platform::Element>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(desktop->nodeOf(*bar), node("list-bar"));
    EXPECT_EQ(node("list")->attributes.count("AXHorizontalScrollBar"), 0u);

    // A rebuilt scroll area points at its new bar, not at the dead old one.
    auto fresh = desktop->rebuild(node("list"));
    bar = fresh->attributes["AXVerticalScrollBar"].get<platform::Element>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(desktop->nodeOf(*bar), node("list-bar"));
    // Two null pointers would also pass the comparison above, so this makes sure there is a live
    // node.
    EXPECT_NE(desktop->nodeOf(*bar), nullptr);
}

}  // namespace
}  // namespace brivane
