// The nine action methods on the form application: the route each takes,
// what the desktop saw, and every message.
#include <gtest/gtest.h>

#include "input/actions.h"
#include "input/targeting.h"
#include "input/form_fixture.h"
#include "window/registry.h"

namespace brivane {

using core::Json;
namespace {

using platform::KeyEvent;
using platform::MouseEvent;
using platform::MouseEventType;
using platform::PasteboardItem;
using platform::ScrollEvent;
using platform::Value;
using platform::sim::Desktop;
using testing::formDesktop;
using testing::formPid;
using testing::valueOf;

// Finder is in front when a test begins, as the key press test reads back from frontBeforeHelper.
// Some loops activate it again, so that a form left in front by one case cannot count for the
// next.
constexpr platform::Pid finderPid = 412, clipperPid = 720;

// gtest builds the fixture anew for each test, so values, focus, pasteboard and posted events
// carry over only between the cases of one loop. The desktop must stay declared before the
// context, because members are built in that order and the context is initialised from it.
struct Actions : ::testing::Test {
    std::unique_ptr<Desktop> desktop = formDesktop();
    core::Context context{*desktop};

    // The element's number in the form window, as a read would have given it.
    int64_t number(const std::string& id) {
        // The lookup uses the same context that the methods are given, so they can resolve the
        // number. Asking twice for one element must give the same number, since the expected
        // messages ask again apart from the request.
        return window::registry(context, formPid, 0).id(desktop->elementFor(desktop->findNode(id)));
    }
    // The extra members are taken by value and then get pid and element written over them, so an
    // entry of a case table stays as it was.
    Json on(const std::string& id, Json extra = Json::object()) {
        extra["pid"] = formPid;
        extra["element"] = number(id);
        return extra;
    }
    // Keeps the events of one kind in the order they were posted and drops the rest, so an index
    // counts within T only. The desktop's log grows until clearPostedEvents, which is why loops
    // that count events clear it first.
    template <class T> std::vector<T> posted() {
        std::vector<T> out;
        for (auto& e : desktop->postedEvents())
            if (auto* typed = std::get_if<T>(&e.event)) out.push_back(*typed);
        return out;
    }
    // Tells the routes apart: accessibility leaves the form behind, while the pointer and the
    // keyboard need it in front.
    bool formInFront() { return desktop->activePid() == formPid; }
};

// A plain left click is answered by an accessibility press, without events and without a change of
// the front application. The requests in the table each break one condition for that and take the
// pointer.
TEST_F(Actions, ClickPressesQuietlyOrClicksThePointer) {
    Json result = input::clickMethod(context, on("submit"));
    EXPECT_EQ(result["via"], "accessibility");
    EXPECT_EQ(result["ok"], true);
    EXPECT_TRUE(result.contains("settled_ms"));
    EXPECT_EQ(valueOf(*desktop, "status"), "Sent");
    EXPECT_FALSE(formInFront());
    EXPECT_TRUE(desktop->postedEvents().empty());

    struct Case {
        Json extra;
        MouseEventType up;
        int64_t clicks;
    };
    // "Left" misses the exact match for the quiet press, yet mouseClick takes a name it does not
    // know as the left button, so the pointer still ends with leftUp and one click.
    const std::vector<Case> cases = {
        {{{"button", "right"}}, MouseEventType::rightUp, 1},
        {{{"count", 2}}, MouseEventType::leftUp, 2},
        {{{"button", "Left"}}, MouseEventType::leftUp, 1},  // not exactly "left"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra.dump());
        desktop->clearPostedEvents();
        EXPECT_EQ(input::clickMethod(context, on("submit", c.extra))["via"], "pointer");
        EXPECT_TRUE(formInFront());
        auto mouse = posted<MouseEvent>();
        // One move comes first, then a down and an up for each click: a count of 2 gives 1 + 2 * 2
        // = 5 events. It has to be an ASSERT, because back() below needs a vector that is not
        // empty.
        ASSERT_EQ(mouse.size(), size_t(1 + 2 * c.clicks));
        EXPECT_EQ(mouse.back().type, c.up);
        EXPECT_EQ(mouse.back().clickState, c.clicks);
        // The button's centre in screen coordinates: it is 120 by 30 and starts at (700, 600), so
        // 700 + 60 and 600 + 15.
        EXPECT_EQ(mouse.back().point, (platform::Point{760, 615}));
    }
}

// A tree item's frame covers its expanded subtree: the pointer goes to the
// item's own row above its children, not to the centre, where a child is.
TEST(PointerTarget, AnItemThatHoldsItsSubtreeIsClickedOnItsOwnRow) {
    // The folder's frame runs from y 10 to 90 and holds its rows at 30 to 50 and 50 to 70. Its
    // centre, (110, 50), is where the second row begins, so a click there would land on a child.
    auto desktop = Desktop::fromText(R"({"apps": [{"pid": 1, "name": "Files", "windows": [{"role": "AXWindow",
        "title": "Files", "frame": [0, 0, 400, 300], "children": [
          {"id": "parent", "role": "AXRow", "title": "Folder", "frame": [10, 10, 200, 80], "children": [
            {"id": "first", "role": "AXRow", "title": "a.txt", "frame": [10, 30, 200, 20]},
            {"id": "second", "role": "AXRow", "title": "b.txt", "frame": [10, 50, 200, 20]}]},
          {"id": "plain", "role": "AXButton", "title": "OK", "frame": [250, 10, 60, 40], "children": [
            {"role": "AXStaticText", "value": "OK", "frame": [255, 20, 50, 20]}]}]}]}]})");
    core::Context context{*desktop};
    auto window = window::windowAt(context, 1, 0);
    struct Case {
        const char* id;
        platform::Point at;
    };
    // The band runs from the parent's top at 10 to its first child at 30, so its middle is y 20,
    // and x is 10 + 200 / 2 = 110. The leaf gives 30 + 20 / 2 = 40, the button 250 + 30 = 280 and
    // 10 + 20 = 30.
    const std::vector<Case> cases = {
        {"parent", {110, 20}},  // the band above its children
        {"first", {110, 40}},   // a leaf: its centre
        {"plain", {280, 30}},   // a child of another role covers its centre: still its centre
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        auto element = desktop->elementFor(desktop->findNode(c.id));
        EXPECT_EQ(input::pointerTarget(context, window.element, element, 1), c.at);
    }
}

// A pointer aimed at an element whose centre lies outside its window would
// land on whatever is there instead.
TEST_F(Actions, PointerActionsRefuseAnElementOutsideItsWindow) {
    // Only the position changes. With its size of 120 by 30 the button's centre becomes (1500 +
    // 60, 900 + 15) = (1560, 915), while the window starts at (100, 50), measures 800 by 600 and
    // so ends at (900, 650).
    desktop->findNode("submit")->attributes["AXPosition"] = Value(platform::Point{1500, 900});
    const std::string message = "element " + std::to_string(number("submit")) +
                                " is not inside its window on screen (its centre is at 1560, 915); scroll it into "
                                "view or read the window again";
    for (auto* method : {input::clickMethod, input::scrollMethod}) {
        // The count of 2 makes the click take the pointer, which is the route this check guards.
        Json params = on("submit", {{"count", 2}});
        try {
            method(context, params);
            ADD_FAILURE() << "no error";
        } catch (const core::RPCError& error) {
            EXPECT_EQ(error.message, message);
        }
    }
    // The refusal must come before the first event, even before the move that opens a click or a
    // scroll.
    EXPECT_TRUE(posted<MouseEvent>().empty());
    EXPECT_TRUE(posted<ScrollEvent>().empty());
}

// A point is relative to the window's top left corner: with the window at (100, 50), the request
// (95.5, 210) lands at (195.5, 260) on the screen. It takes the pointer even for a single left
// click, and fractions are accepted.
TEST_F(Actions, ClickAtAWindowPointReachesTheElementThere) {
    Json result = input::clickMethod(context, {{"pid", formPid}, {"x", 95.5}, {"y", 210}});  // the check box
    EXPECT_EQ(result["via"], "pointer");
    EXPECT_TRUE(formInFront());
    EXPECT_EQ(valueOf(*desktop, "agree"), "1.000000");
}

// x 801 is just past a window 800 wide. The point is checked only after the window was brought
// forward, so a request that fails here has still changed the front application.
TEST_F(Actions, ClickPointOutsideFailsWithTheWindowInFront) {
    try {
        input::clickMethod(context, {{"pid", formPid}, {"x", 801}, {"y", 10}});
        FAIL() << "no error";
    } catch (const core::RPCError& error) {
        EXPECT_EQ(error.message, "point (801, 10) is outside the window (800×600)");
    }
    EXPECT_TRUE(formInFront());
}

// An accepted call is not enough to end on the accessibility route: the stubborn field accepts the
// calls and keeps its old text, so the method can only find the keyboard route by looking at what
// the field holds afterwards.
TEST_F(Actions, SetValueRoutes) {
    struct Case {
        std::string id, value, via;
    };
    const std::vector<Case> cases = {
        {"name", "Ada", "accessibility"},          // takes "AXValue"
        {"email", "ada@example.com", "accessibility"},  // only a selection and "AXSelectedText"
        {"locked", "5678", "keyboard"},            // takes neither
        {"stubborn", "changed", "keyboard"},       // accepts every call and ignores it (focused by the user)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Each case starts with Finder in front and an empty event log. Otherwise the form,
        // brought forward for "locked", would still be in front when "stubborn" begins.
        desktop->workspace().activateApplication(finderPid);
        desktop->clearPostedEvents();
        // The field ignores the calls made to it, so the focus is put there beforehand. Keys for
        // an element without the focus are refused, as KeyboardRoutesTypeOnlyIntoTheNamedElement
        // shows.
        if (c.id == "stubborn") desktop->setFocus(formPid, desktop->findNode(c.id));
        Json result = input::setValueMethod(context, on(c.id, {{"value", c.value}}));
        EXPECT_EQ(result["via"], c.via);
        EXPECT_EQ(valueOf(*desktop, c.id), c.value);
        EXPECT_EQ(formInFront(), c.via == "keyboard");
        auto keys = posted<KeyEvent>();
        if (c.via == "keyboard") {
            // Keys 0 and 1 press and release cmd+a (key code 0 with the command flag 0x100000), so
            // that the text replaces the old content instead of joining it. Keys 2 and 3 carry the
            // text.
            ASSERT_GE(keys.size(), 4u);
            EXPECT_EQ(keys[0].keyCode, 0);
            EXPECT_EQ(keys[0].flags, 0x100000u);
            // Widening byte by byte is right for ASCII only, and one event holds at most 16 units.
            // A keyboard value added to the table must keep to both.
            EXPECT_EQ(keys[2].unicode, std::u16string(c.value.begin(), c.value.end()));
        } else {
            EXPECT_TRUE(keys.empty());
        }
    }
}

// A check box takes its state, pressed only when it differs; nothing is ever
// typed into it (an application may take the keys as shortcuts).
TEST_F(Actions, SetValueOnACheckBoxPressesItOnlyWhenItsStateDiffers) {
    struct Case {
        std::string value, state;
        bool pressed;
    };
    // The rows build on each other, because the box is not reset: "true" presses it on, " On"
    // leaves it, "false" presses it off, "Unchecked" leaves it, "1" presses it on. Another order
    // would change which rows press. Capitals and a leading space do not matter.
    const std::vector<Case> cases = {
        {"true", "1", true}, {" On", "1", false}, {"false", "0", true}, {"Unchecked", "0", false}, {"1", "1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Json result = input::setValueMethod(context, on("agree", {{"value", c.value}}));
        EXPECT_EQ(result["ok"], true);
        EXPECT_EQ(result["via"], "accessibility");
        if (!c.pressed) {
            // A settling time of zero is how the answer shows that nothing was pressed and there
            // was nothing to wait for.
            EXPECT_EQ(result["settled_ms"], 0);
        }
        EXPECT_EQ(valueOf(*desktop, "agree"), c.state == "1" ? "1.000000" : "0.000000");
    }
    try {
        // A word that names no state is refused. It must not fall through to the keyboard route of
        // text fields, which the event check below would notice.
        input::setValueMethod(context, on("agree", {{"value", "maybe"}}));
        ADD_FAILURE() << "no error";
    } catch (const core::RPCError& error) {
        EXPECT_EQ(error.message, "element " + std::to_string(number("agree")) +
                                     " (CheckBox \"I agree\") is set to true or false, not \"maybe\"");
    }
    EXPECT_TRUE(desktop->postedEvents().empty());
    EXPECT_FALSE(formInFront());
}

// A check box that no press changes, and a radio button asked to clear
// itself, answer what they read instead of ok.
TEST(SetState, WhatCannotBeSetByAPressIsAnError) {
    // The empty list under "on" leaves AXPress without an effect, so the stuck box keeps its 0
    // however often it is pressed. The radio button starts chosen, with the value 1.
    auto desktop = Desktop::fromText(R"({"apps": [{"pid": 1, "name": "Prefs", "windows": [{"role": "AXWindow",
        "title": "Prefs", "frame": [0, 0, 400, 300], "children": [
          {"id": "stuck", "role": "AXCheckBox", "title": "Stuck", "value": 0, "frame": [10, 10, 100, 20],
           "actions": ["AXPress"], "on": {"AXPress": []}},
          {"id": "radio", "role": "AXRadioButton", "title": "Large", "value": 1, "frame": [10, 40, 100, 20],
           "actions": ["AXPress"]}]}]}]})");
    core::Context context{*desktop};
    // The fixture's number() is tied to the form's pid, so the lookup is repeated here for pid 1.
    auto number = [&](const std::string& id) {
        return window::registry(context, 1, 0).id(desktop->elementFor(desktop->findNode(id)));
    };
    struct Case {
        std::string id, value, message;
    };
    // The stuck box is pressed, then clicked, and its error tells what it reads after both. The
    // radio button is asked for the one state that pressing it cannot give.
    const std::vector<Case> cases = {
        {"stuck", "true", " (CheckBox \"Stuck\") reads unchecked after it was pressed and clicked: read the window again"},
        {"radio", "false", " (RadioButton \"Large\") is cleared by choosing another option of its group, not by itself"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        try {
            input::setValueMethod(context, {{"pid", 1}, {"element", number(c.id)}, {"value", c.value}});
            ADD_FAILURE() << "no error";
        } catch (const core::RPCError& error) {
            EXPECT_EQ(error.message, "element " + std::to_string(number(c.id)) + c.message);
        }
    }
    // Mouse events are allowed, since the stuck box is also clicked; only keys are ruled out.
    for (auto& e : desktop->postedEvents()) EXPECT_FALSE(std::holds_alternative<KeyEvent>(e.event));
}

// A field that reads otherwise after every route (a spin button that keeps
// its number until return) has not taken the value: no "ok".
TEST_F(Actions, SetValueThatDoesNotTakeFailsWithWhatTheFieldReads) {
    // The message names two attempts, so the keyboard is not the last resort: text that did not
    // take when typed is also pasted before the method gives up.
    try {
        input::setValueMethod(context, on("width", {{"value", "640"}}));
        FAIL() << "answered ok";
    } catch (const core::RPCError& error) {
        EXPECT_EQ(error.message,
                  "element " + std::to_string(number("width")) +
                      " (TextField \"Width\") reads \"1920\" after the value was typed and pasted into it; it has not "
                      "taken the value: read the window, then press return or tab if the field waits for one");
    }
    EXPECT_EQ(valueOf(*desktop, "width"), "1920");
}

// A field that takes keys but shows something else than was sent (Java's
// text fields garble characters beyond the Basic Multilingual Plane): typed
// or pasted, that is no success, and the error says what it reads.
TEST_F(Actions, TextThatDoesNotArriveAsSentIsNoSuccess) {
    const std::string reads = "element " + std::to_string(number("mangler")) + " (TextField \"Nickname\") reads \"Zo\u00eb \u00f0\"";
    const std::string tail = ": it did not arrive as sent (an application may not take characters beyond its keyboard "
                             "layout by keys, or emoji at all); read the window before acting on it again";
    struct Case {
        Json (*method)(core::Context&, const Json&);
        std::string message;
    };
    const std::vector<Case> cases = {
        {input::typeTextMethod, reads + " after the text was typed" + tail},
        {input::pasteMethod, reads + " after the text was pasted" + tail},
    };
    for (const auto& c : cases) {
        // The field is emptied for each case, so that the paste is judged by its own text and not
        // by what typing left there.
        desktop->findNode("mangler")->attributes["AXValue"] = Value("");
        try {
            c.method(context, on("mangler", {{"text", "Zo\u00eb \U0001F600"}}));
            ADD_FAILURE() << "answered ok";
        } catch (const core::RPCError& error) {
            EXPECT_EQ(error.message, c.message);
        }
    }
    // A text with a line feed may confirm and clear the field: not checked.
    EXPECT_NO_THROW(input::typeTextMethod(context, on("mangler", {{"text", "Zo\u00eb\n"}})));
    // Plain letters the application rewrites (a corrected word, a capital)
    // have arrived: only characters beyond ASCII can be lost on the way.
    EXPECT_NO_THROW(input::typeTextMethod(context, on("mangler", {{"text", "teh"}})));
}

TEST_F(Actions, TypeTextRoutes) {
    Json result = input::typeTextMethod(context, on("name", {{"text", "Ada"}}));
    EXPECT_EQ(result["via"], "accessibility");
    EXPECT_EQ(valueOf(*desktop, "name"), "Ada");
    EXPECT_FALSE(formInFront());

    // Without "element" the focused field ("name") is the target.
    EXPECT_EQ(input::typeTextMethod(context, {{"pid", formPid}, {"text", " L."}})["via"], "accessibility");
    // Typing inserts at the caret and does not replace as setting a value does, so the second text
    // joins the first: "Ada" and " L." make "Ada L.".
    EXPECT_EQ(valueOf(*desktop, "name"), "Ada L.");

    // A line feed always goes by keyboard, even where "AXSelectedText" works.
    desktop->findNode("email")->selection = {0, 15};
    // The selection set above spans the whole 15 characters of the field, so the typed text
    // replaces them. The line feed acts as the return key: it confirms the form and is not kept in
    // the value.
    result = input::typeTextMethod(context, on("email", {{"text", "a@b.c\n"}}));
    EXPECT_EQ(result["via"], "keyboard");
    EXPECT_TRUE(formInFront());
    EXPECT_EQ(valueOf(*desktop, "email"), "a@b.c");
    EXPECT_EQ(valueOf(*desktop, "status"), "Confirmed");
}

// Without a focused element there is no field to write to or to read back. The keys go to the
// application once it is in front, and the request succeeds although nothing took them.
TEST_F(Actions, TypeTextWithoutAReadableFocusTypesAfterActivation) {
    desktop->setFocus(formPid, nullptr);
    Json result = input::typeTextMethod(context, {{"pid", formPid}, {"text", "hello"}});
    EXPECT_EQ(result["via"], "keyboard");
    EXPECT_TRUE(formInFront());
    auto keys = posted<KeyEvent>();
    // "hello" is 5 units and fits in one chunk, so there is one down and one up, with no cmd+a
    // before them.
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].unicode, u"hello");
    EXPECT_EQ(desktop->app(formPid)->focused.lock(), nullptr);  // nothing was focused
}

// A pasteboard holding an image and a string, with one unreadable type.
const std::vector<PasteboardItem> userPasteboard = {
    {{{"public.png", std::string("\x89PNG\r\n\x1a\n", 8)}, {"public.tiff", std::nullopt}}},
    {{{platform::pasteboardTypeString, "kept"}, {"public.html", "<b>kept</b>"}}},
};
// What a paste can put back from userPasteboard: "public.tiff" had no readable data and is left
// out, while the order of the items and the other types with their bytes stay the same.
const std::vector<PasteboardItem> restoredPasteboard = {
    {{{"public.png", std::string("\x89PNG\r\n\x1a\n", 8)}}},
    {{{platform::pasteboardTypeString, "kept"}, {"public.html", "<b>kept</b>"}}},
};

// An element that cannot take the keyboard focus (a label) must never let
// the keys reach the field that has it.
TEST_F(Actions, KeyboardRoutesTypeOnlyIntoTheNamedElement) {
    struct Case {
        Json (*method)(core::Context&, const Json&);
        Json extra;
    };
    // The text with a line feed has a row of its own because it goes straight to the keyboard,
    // while the others get there, or to the clipboard, after the label has taken nothing by
    // accessibility.
    const std::vector<Case> cases = {
        {input::setValueMethod, {{"value", "ada@example.com"}}},
        {input::typeTextMethod, {{"text", "ada@example.com"}}},
        {input::typeTextMethod, {{"text", "two\nlines"}}},
        {input::pasteMethod, {{"text", "ada@example.com"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra.dump());
        // The neighbouring field gets a known text and the focus, so a key that went astray would
        // show in it.
        desktop->findNode("name")->attributes["AXValue"] = Value("Ada Lovelace");
        desktop->setFocus(formPid, desktop->findNode("name"));
        desktop->pasteboard().clearContents();
        // These items have readable types only, so the comparison at the end holds both when the
        // method leaves the pasteboard alone and when it saves and restores it.
        desktop->pasteboard().writeItems(restoredPasteboard);
        desktop->clearPostedEvents();
        try {
            c.method(context, on("status", c.extra));
            ADD_FAILURE() << "no error";
        } catch (const core::RPCError& error) {
            EXPECT_EQ(error.message, "element " + std::to_string(number("status")) +
                                         " (StaticText \"Not sent\") did not take the keyboard focus, so nothing was "
                                         "typed; click it first, or choose a text field");
        }
        EXPECT_EQ(valueOf(*desktop, "name"), "Ada Lovelace");
        EXPECT_EQ(valueOf(*desktop, "status"), "Not sent");
        EXPECT_TRUE(posted<KeyEvent>().empty());
        EXPECT_EQ(desktop->pasteboardItems(), restoredPasteboard);
    }
}

// "locked" takes no text by accessibility, so the method saves the pasteboard, puts the text on
// it, presses cmd+v with the form in front and writes the saved items back.
TEST_F(Actions, PasteGoesThroughThePasteboardAndRestoresIt) {
    desktop->pasteboard().writeItems(userPasteboard);
    Json result = input::pasteMethod(context, on("locked", {{"text", "99"}}));
    EXPECT_EQ(result["via"], "clipboard");
    EXPECT_TRUE(formInFront());
    EXPECT_EQ(valueOf(*desktop, "locked"), "991234");  // at the caret, which focusing leaves at the start
    EXPECT_EQ(desktop->pasteboardItems(), restoredPasteboard);
    auto keys = posted<KeyEvent>();
    // The only keys are the down and up of cmd+v (key code 9). No cmd+a comes first, so "99" is
    // added to the old "1234" instead of replacing it.
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].keyCode, 9);
    EXPECT_EQ(keys[0].flags, 0x100000u);
}

// With no items to write back, restoring has to mean clearing; otherwise the pasted "x" would stay
// on the pasteboard.
TEST_F(Actions, PasteKeepsAnEmptyPasteboardEmpty) {
    EXPECT_EQ(input::pasteMethod(context, {{"pid", formPid}, {"text", "x"}})["via"], "clipboard");
    EXPECT_EQ(valueOf(*desktop, "name"), "x");
    EXPECT_TRUE(desktop->pasteboardItems().empty());
}

// When the key is refused, the pasteboard already holds "secret" in place of the user's items, so
// restoring must also happen on the way out of an error.
TEST_F(Actions, PasteRestoresThePasteboardWhenItFailsHalfWay) {
    desktop->pasteboard().writeItems(userPasteboard);
    desktop->refuseEvents(true);  // the paste key can no longer be pressed
    EXPECT_THROW(input::pasteMethod(context, {{"pid", formPid}, {"text", "secret"}}), core::RPCError);
    EXPECT_EQ(desktop->pasteboardItems(), restoredPasteboard);
}

TEST_F(Actions, PasteIntoAFieldThatTakesTextUsesAccessibility) {
    desktop->pasteboard().writeItems(userPasteboard);
    EXPECT_EQ(input::pasteMethod(context, on("email", {{"text", "!"}}))["via"], "accessibility");
    // Equality with userPasteboard, unreadable type included, shows that the pasteboard was not
    // rewritten: a save and restore would have dropped that type.
    EXPECT_EQ(desktop->pasteboardItems(), userPasteboard);  // untouched
    EXPECT_FALSE(formInFront());
}

TEST_F(Actions, SelectTextAnswersOnlyOk) {
    // Json() is null and stands for a request without "text". A missing, an empty and a non-string
    // text each select the whole field.
    for (Json text : {Json(), Json(""), Json(42)}) {
        SCOPED_TRACE(text.dump());
        Json params = on("email");
        if (!text.is_null()) params["text"] = text;
        // The selection is collapsed to the start each time, so the result of the previous case
        // cannot pass for this one.
        desktop->findNode("email")->selection = {0, 0};
        EXPECT_EQ(input::selectTextMethod(context, params), (Json{{"ok", true}}));
        EXPECT_EQ(desktop->findNode("email")->selection, (platform::Range{0, 15}));
    }
    input::selectTextMethod(context, on("email", {{"text", "example"}}));
    // A range is a start and a length: "example" follows "ada@", so it starts at 4 and is 7 long.
    EXPECT_EQ(desktop->findNode("email")->selection, (platform::Range{4, 7}));
}

TEST_F(Actions, PressKeyForAnApplicationWithoutWindows) {
    Json result = input::pressKeyMethod(context, {{"pid", clipperPid}, {"key", "cmd+shift+v"}, {"settle", false}});
    EXPECT_EQ(result, (Json{{"ok", true}, {"settled_ms", 300}}));
    EXPECT_EQ(desktop->activePid(), clipperPid);
    // The activation is also recorded in the context, as the application in front before and the
    // one brought forward, so a key press leaves a trace beyond its answer.
    EXPECT_EQ(context.frontBeforeHelper, finderPid);
    EXPECT_EQ(context.appBroughtForward, clipperPid);
    auto keys = posted<KeyEvent>();
    ASSERT_EQ(keys.size(), 2u);
    // The flags of the modifiers are added up: command 0x100000 and shift 0x20000.
    EXPECT_EQ(keys[0].flags, 0x120000u);
}

// The request names no element, so the key goes to whatever has the focus, which is set first. The
// answer has no "via", unlike those of the methods that choose between routes.
TEST_F(Actions, PressKeyReachesTheFocusedElement) {
    desktop->setFocus(formPid, desktop->findNode("email"));
    Json result = input::pressKeyMethod(context, {{"pid", formPid}, {"key", "Return"}});
    EXPECT_EQ(result["ok"], true);
    EXPECT_FALSE(result.contains("via"));
    EXPECT_EQ(valueOf(*desktop, "status"), "Confirmed");
}

// The combination is parsed only once the application is in front, so an unknown key leaves the
// form forward but posts nothing. A missing key fails earlier, before the activation, as Messages
// checks.
TEST_F(Actions, PressKeyChecksTheCombinationAfterActivation) {
    try {
        input::pressKeyMethod(context, {{"pid", formPid}, {"key", "cmd+foo"}});
        FAIL() << "no error";
    } catch (const core::RPCError& error) {
        EXPECT_EQ(error.message, "unknown key 'foo' in 'cmd+foo'");
    }
    EXPECT_TRUE(formInFront());
    EXPECT_TRUE(posted<KeyEvent>().empty());
}

TEST_F(Actions, ScrollAmountsAndDirections) {
    struct Case {
        Json extra;
        double change;
    };
    // One line moves the bar by 0.01, and the defaults are down and 5 lines. "Up" is matched
    // without regard to case, an amount of 0 still scrolls one line, 7.9 is cut to 7, and a
    // direction that is not a string counts as absent. The amount 500 takes the bar from 0.5 to
    // 1.0.
    const std::vector<Case> cases = {
        {{{"direction", "Up"}}, -0.05}, {{{"amount", 0}}, 0.01},     {{{"amount", 500}}, 0.50},
        {Json::object(), 0.05},         {{{"amount", 7.9}}, 0.07},   {{{"direction", 3}}, 0.05},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra.dump());
        auto bar = desktop->findNode("list-bar");
        // Starting from the middle leaves room in both directions and keeps the changes of the
        // cases from adding up.
        bar->attributes["AXValue"] = Value(0.5);
        Json params = c.extra;
        params["pid"] = formPid;  // without a point: the window's centre, over the list
        EXPECT_EQ(input::scrollMethod(context, params)["via"], "accessibility");
        EXPECT_NEAR(*bar->attributes["AXValue"].number(), 0.5 + c.change, 1e-12);
    }
    EXPECT_FALSE(formInFront());
}

TEST_F(Actions, ScrollFallsBackToTheWheel) {
    // A scroll bar whose value cannot be set closes the accessibility route, which leaves the
    // wheel.
    desktop->findNode("list-bar")->settable.clear();
    Json result = input::scrollMethod(context, on("row-1", {{"direction", "down"}, {"amount", 6}}));
    EXPECT_EQ(result["via"], "pointer");
    EXPECT_TRUE(formInFront());
    auto wheel = posted<ScrollEvent>();
    ASSERT_EQ(wheel.size(), 4u);
    int32_t total = 0;
    for (auto& e : wheel) total += e.wheel1;
    // Down is negative on the wheel. The 6 lines are spread over four events, as -2, -2, -1 and
    // -1, so only their sum equals the amount.
    EXPECT_EQ(total, -6);
    EXPECT_NEAR(*desktop->findNode("list-bar")->attributes["AXValue"].number(), 0.56, 1e-12);
}

TEST_F(Actions, DragMovesASlider) {
    // The slider spans x 20..220 of the window at y 250..270.
    Json result = input::dragMethod(context, {{"pid", formPid}, {"from_x", 120}, {"from_y", 260}, {"to_x", 170}, {"to_y", 260}});
    EXPECT_EQ(result["ok"], true);
    EXPECT_FALSE(result.contains("via"));
    // The drag ends at x 170, which is 150 of the slider's 200 points from its left edge at 20:
    // 150 / 200 gives 75.
    EXPECT_EQ(valueOf(*desktop, "volume"), "75.000000");
    auto mouse = posted<MouseEvent>();
    // The move, the press, twelve dragged steps and the release make 15. The release is at (170,
    // 260) in the window, which starts at (100, 50), hence (270, 310).
    ASSERT_EQ(mouse.size(), 15u);
    EXPECT_EQ(mouse.back().point, (platform::Point{270, 310}));
}

// The target's y of -2 lies above the window, while the start is inside it. Both ends are checked
// before the button goes down, so a bad target cannot leave a drag half done.
TEST_F(Actions, DragToAPointOutsideFailsAfterActivation) {
    EXPECT_THROW(input::dragMethod(context, {{"pid", formPid}, {"from_x", 1}, {"from_y", 1}, {"to_x", 2}, {"to_y", -2}}), core::RPCError);
    EXPECT_TRUE(formInFront());
    EXPECT_TRUE(posted<MouseEvent>().empty());
}

TEST_F(Actions, PerformActionChoosesTheActionName) {
    struct Case {
        std::string id, action;
        std::string status;
    };
    // Names match without regard to case and with or without the prefix: "press" and "AXPress" run
    // the same action, and "reply" finds "Reply". Showing the menu does not write to the status,
    // so those rows expect it to stay empty.
    const std::vector<Case> cases = {
        {"submit", "press", "Sent"}, {"more", "Reply", "Replied"}, {"more", "reply", "Replied"},
        {"submit", "AXPress", "Sent"}, {"more", "ShowMenu", ""}, {"more", "showmenu", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        // The status is emptied for each case, so a text left by the previous action cannot pass
        // for this one's effect.
        desktop->findNode("status")->attributes["AXValue"] = Value("");
        Json result = input::performActionMethod(context, on(c.id, {{"action", c.action}}));
        EXPECT_EQ(result["ok"], true);
        EXPECT_EQ(valueOf(*desktop, "status"), c.status);
    }
}

TEST_F(Actions, Messages) {
    struct Case {
        Json (*method)(core::Context&, const Json&);
        Json params;
        std::string message;
    };
    const int64_t submit = number("submit"), email = number("email");
    // Some rows settle which fault counts. An element that is present but not a number is an
    // error, not a reason to fall back to x and y. A scroll with an unknown element and a bad
    // direction reports the element. "Foo" matches no action of the button and is tried with the
    // prefix, so it fails with the same text as "AXFoo".
    const std::vector<Case> cases = {
        {input::clickMethod, {{"pid", formPid}, {"x", 5}}, "give an element number or x and y"},
        {input::clickMethod, {{"pid", formPid}, {"x", 5}, {"y", "5"}}, "give an element number or x and y"},
        {input::clickMethod, {{"pid", formPid}, {"element", "7"}, {"x", 5}, {"y", 5}}, "missing number 'element'"},
        {input::clickMethod, {{"x", 5}, {"y", 5}}, "missing number 'pid'"},
        {input::clickMethod, {{"pid", formPid}, {"element", number("collapsed")}, {"count", 2}}, "the element has no position on screen"},
        {input::setValueMethod, {{"pid", formPid}, {"element", email}}, "missing string 'value'"},
        {input::setValueMethod, {{"pid", formPid}, {"element", email}, {"value", 5}}, "missing string 'value'"},
        {input::typeTextMethod, {{"pid", formPid}}, "missing string 'text'"},
        {input::pasteMethod, {{"pid", formPid}, {"text", Json::array()}}, "missing string 'text'"},
        {input::pressKeyMethod, {{"pid", formPid}}, "missing string 'key'"},
        {input::pressKeyMethod, {{"key", "a"}}, "missing number 'pid'"},
        {input::pressKeyMethod, {{"key", "a"}, {"pid", 99999}}, "the app has no open windows"},
        {input::scrollMethod, {{"pid", formPid}, {"direction", "sideways"}}, "direction must be up, down, left or right"},
        {input::scrollMethod, {{"pid", formPid}, {"direction", "sideways"}, {"element", 12345}},
         "element 12345 is not known; read the window (computer_state), then use its element numbers"},
        {input::dragMethod, {{"pid", formPid}, {"from_x", 1}, {"from_y", 1}, {"to_x", 2}}, "drag needs from_x, from_y, to_x, to_y"},
        {input::performActionMethod, {{"pid", formPid}, {"element", submit}}, "missing string 'action'"},
        {input::performActionMethod, {{"pid", formPid}, {"element", submit}, {"action", "AXFoo"}},
         "AXFoo failed (AXError -25206); use an action listed for that element"},
        {input::performActionMethod, {{"pid", formPid}, {"element", submit}, {"action", "Foo"}},
         "AXFoo failed (AXError -25206); use an action listed for that element"},
        {input::selectTextMethod, {{"pid", formPid}, {"element", submit}}, "the element has no text to select"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params.dump());
        desktop->workspace().activateApplication(finderPid);
        try {
            c.method(context, c.params);
            ADD_FAILURE() << "no error";
        } catch (const core::RPCError& error) {
            EXPECT_EQ(error.message, c.message);
        }
        // Only a few checks come after the window is brought forward.
        if (c.method != input::clickMethod || c.message.find("position") == std::string::npos) {
            // The click left out by the condition is the one on the collapsed element: its count
            // of 2 takes the pointer, and the missing position is found only after the activation.
            EXPECT_FALSE(formInFront());
        }
    }
}

// Each method reads its whole request as it begins, but a request with two
// faults still hears of the one checked first: the pid, then the window,
// then the method's own values, then the element.
TEST_F(Actions, FaultsAreReportedInTheirOrder) {
    struct Case {
        Json (*method)(core::Context&, const Json&);
        Json params;
        std::string message;
    };
    const std::string noWindows = "the app has no open windows";
    // 1e12 is a whole number but exceeds the 32-bit limit of 2147483647, and it is reported ahead
    // of the text that is not a string. pressKeyMethod differs from the others: it asks for its
    // key before it looks at the pid.
    const std::vector<Case> cases = {
        {input::clickMethod, {{"pid", 99999}, {"element", "x"}}, noWindows},
        {input::setValueMethod, {{"pid", 99999}, {"element", 1}}, noWindows},
        {input::setValueMethod, {{"pid", formPid}, {"value", "x"}}, "missing number 'element'"},
        {input::typeTextMethod, {{"pid", 99999}}, noWindows},
        {input::typeTextMethod, {{"pid", 1e12}, {"text", 5}}, "'pid' 1000000000000 is not a process id (it must fit in 32 bits)"},
        {input::pasteMethod, {{"pid", 99999}, {"text", Json::array()}}, noWindows},
        {input::selectTextMethod, {{"pid", 99999}}, noWindows},
        {input::dragMethod, {{"pid", 99999}, {"from_x", 1}}, noWindows},
        {input::scrollMethod, {{"pid", 99999}, {"direction", "sideways"}}, noWindows},
        {input::performActionMethod, {{"pid", 99999}, {"element", 1}}, noWindows},
        {input::pressKeyMethod, {{"pid", "x"}}, "missing string 'key'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params.dump());
        try {
            c.method(context, c.params);
            ADD_FAILURE() << "no error";
        } catch (const core::RPCError& error) {
            EXPECT_EQ(error.message, c.message);
        }
    }
}

}  // namespace
}  // namespace brivane
