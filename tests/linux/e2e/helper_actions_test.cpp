// Acting on real GTK 3 windows through the real helper: clicks, values,
// typing, pasting, selections, keys, scrolling, dragging and named actions.
#include <functional>

#include "desktop_helper.h"

namespace brivane::linux_test {
namespace {

// The form (tests/linux/apps/form.c) with the numbers of its elements.
class DesktopHelperActions : public DesktopHelperTest {
protected:
    // Starts the form and reads its tree once; the tests then use the stored numbers through
    // several later actions and reads, so they rely on the helper keeping an element's number
    // while the window lives. The greeting is found by its opening text, so this read has to come
    // before anything changes that label.
    void SetUp() override {
        DesktopHelperTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns only from that function, so it has
        // to be checked here before the form is started.
        if (IsSkipped() || HasFatalFailure()) return;
        RunningProgram* form = start("form");
        ASSERT_TRUE(form);
        pid = form->pid();
        std::string text = tree(pid);
        // Each pair holds the address of the member to fill and the text its element's line is
        // looked up by. The first is spelled std::pair because the list's element type cannot be
        // deduced from bare braces; the others convert to it.
        for (auto [slot, start] : {std::pair{&name, "TextField \"Name\""}, {&password, "TextField \"Password\""},
                                   {&greet, "Button \"Greet\""}, {&copy, "Button \"Copy\""},
                                   {&paste, "Button \"Paste\""}, {&greeting, "StaticText = \"Nobody"}}) {
            auto found = elementNumber(text, start);
            // A fatal failure here ends SetUp, and GoogleTest then does not run the test body, so
            // no test acts on a number still at -1.
            ASSERT_TRUE(found) << start << " in\n" << text;
            *slot = *found;
        }
    }
    // Params is taken by value, so adding the pid leaves the caller's object alone; the const case
    // tables below can be passed straight in.
    Json act(const std::string& method, Json params) {
        params["pid"] = pid;
        return helper->result(method, params);
    }
    // The counterpart of act for requests expected to fail: it returns the error message, which
    // the tests compare word for word or by its start.
    std::string refused(const std::string& method, Json params) {
        params["pid"] = pid;
        return helper->error(method, params);
    }
    std::optional<std::string> nameValue() { return valueOf(pid, "TextField", "Name"); }
    // Polls, because the field may change after the reply has come. An empty optional equals no
    // string, so a field that is not found keeps the wait going and does not pass for an empty
    // value.
    bool nameBecomes(const std::string& value) {
        return waitFor([&] { return nameValue() == value; }, 5);
    }
    // The greeting label's text, which the form's buttons and menu change.
    bool greetingBecomes(const std::string& value) { return shows(pid, "StaticText", value); }

    Pid pid = 0;
    // Unset is -1 because 0 is a usable number: PerformNamedActions raises the window as element
    // 0.
    int64_t name = -1, password = -1, greet = -1, copy = -1, paste = -1, greeting = -1;
};

TEST_F(DesktopHelperActions, ClickByAccessibilityAndByPointer) {
    // The centre of the Greet button, relative to the window.
    auto item = findItem(items(pid), "Button", "Greet");
    ASSERT_TRUE(item && item->contains("frame"));
    const Json& frame = (*item)["frame"];
    double x = frame[0].get<double>() + frame[2].get<double>() / 2, y = frame[1].get<double>() + frame[3].get<double>() / 2;

    struct Case {
        const char* name;
        Json params;
        const char* via;
    };
    const std::vector<Case> cases = {
        {"element with a press action", {{"element", greet}}, "accessibility"},
        {"element, double click", {{"element", greet}, {"count", 2}}, "pointer"},
        {"point in the window", {{"x", x}, {"y", y}}, "pointer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh name each time shows that this click, not an earlier one, greeted.
        std::string who = std::string("Ada ") + c.name;
        act("set_value", {{"element", name}, {"value", who}});
        Json clicked = act("click", c.params);
        EXPECT_EQ(clicked["ok"], true);
        EXPECT_EQ(clicked["via"], c.via) << clicked.dump();
        EXPECT_TRUE(clicked["settled_ms"].is_number_integer());
        EXPECT_TRUE(greetingBecomes("Hello, " + who));
        EXPECT_EQ(clicked["changed"], true) << clicked.dump();
    }
    // Greeting the same name again shows nothing new.
    Json again = act("click", {{"element", greet}});
    EXPECT_EQ(again["changed"], false) << again.dump();

    Json size = helper->result("get_window_state", {{"pid", pid}, {"tree", false}})["size"];
    int width = size[0], height = size[1];
    EXPECT_EQ(refused("click", {{"x", 5}}), "give an element number or x and y");
    EXPECT_EQ(refused("click", {{"element", "7"}, {"x", 5}, {"y", 5}}), "missing number 'element'");
    EXPECT_EQ(refused("click", {{"x", width + 50.7}, {"y", -3}}),
              "point (" + std::to_string(width + 50) + ", -3) is outside the window (" + std::to_string(width) +
                  "\u00d7" + std::to_string(height) + ")");
}

// The steps build on each other, since each one edits the text the step before left in the Name
// field. Moving or removing one changes the values expected after it.
TEST_F(DesktopHelperActions, SetValueTypeAndSelectText) {
    Json set = act("set_value", {{"element", name}, {"value", "Ada Lovelace"}});
    EXPECT_EQ(set["via"], "accessibility") << set.dump();
    EXPECT_TRUE(nameBecomes("Ada Lovelace"));

    // A selection, then typed text replaces it.
    EXPECT_EQ(act("select_text", {{"element", name}, {"text", "Love"}}), Json({{"ok", true}}));
    // Typing replaces only the selected "Love" in "Ada Lovelace", which leaves "Ada Xlace". Text
    // appended, or put over the whole field, would give another value.
    Json typed = act("type_text", {{"element", name}, {"text", "X"}});
    EXPECT_EQ(typed["via"], "accessibility") << typed.dump();
    EXPECT_TRUE(nameBecomes("Ada Xlace"));

    // No text selects everything; without an element the focused field is typed into.
    EXPECT_EQ(act("select_text", {{"element", name}}), Json({{"ok", true}}));
    Json focused = act("type_text", {{"text", "Grace \u00e9\u2713"}});
    EXPECT_EQ(focused["via"], "accessibility") << focused.dump();
    EXPECT_TRUE(nameBecomes("Grace \u00e9\u2713"));

    // A line feed always goes through the keyboard; a single-line entry drops it.
    act("select_text", {{"element", name}});
    Json keyboard = act("type_text", {{"element", name}, {"text", "Line\n"}});
    EXPECT_EQ(keyboard["via"], "keyboard") << keyboard.dump();
    EXPECT_TRUE(nameBecomes("Line")) << nameValue().value_or("(none)");

    struct Case {
        const char* method;
        Json params;
        std::string message;
    };
    // The field holds "Line" by now, so the search for "line" also shows that matching is
    // case-sensitive. The sixty z's show that a long text is quoted by its first 40 characters and
    // an ellipsis.
    const std::vector<Case> cases = {
        {"select_text", {{"element", name}, {"text", "line"}}, "\"line\" is not in the element's text"},
        {"select_text", {{"element", name}, {"text", std::string(60, 'z')}},
         "\"" + std::string(40, 'z') + "\u2026\" is not in the element's text"},
        {"select_text", {{"element", password}}, "the element has no text to select"},
        {"set_value", {{"element", name}}, "missing string 'value'"},
        {"set_value", {{"value", "x"}}, "missing number 'element'"},
        {"type_text", {{"element", name}, {"text", 5}}, "missing string 'text'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params.dump());
        EXPECT_EQ(refused(c.method, c.params), c.message);
    }
    EXPECT_EQ(nameValue(), "Line") << "failed requests change nothing";
}

// A label cannot take the keyboard focus: what the keyboard routes would type
// must never reach the field that has it.
TEST_F(DesktopHelperActions, KeyboardRoutesTypeOnlyIntoTheNamedElement) {
    // Typed through the keyboard, so the Name field ends up with the focus.
    EXPECT_EQ(act("type_text", {{"element", name}, {"text", "Ada Lovelace\n"}})["via"], "keyboard");
    // Fatal, because every check below compares the field with this name to show that nothing
    // leaked into it.
    ASSERT_TRUE(nameBecomes("Ada Lovelace"));

    struct Case {
        const char* method;
        Json params;
    };
    // One case for each way text can end up at the keyboard: a value, plain text, text with a line
    // feed, and a paste.
    const std::vector<Case> cases = {
        {"set_value", {{"element", greeting}, {"value", "ada@example.com"}}},
        {"type_text", {{"element", greeting}, {"text", "ada@example.com"}}},
        {"type_text", {{"element", greeting}, {"text", "ada@example.com\n"}}},
        {"paste", {{"element", greeting}, {"text", "ada@example.com"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.params.dump());
        std::string message = refused(c.method, c.params);
        // rfind with position 0 tests for a prefix. The message quotes the label's current text,
        // so this test must not press Greet or Paste beforehand.
        EXPECT_EQ(message.rfind("element " + std::to_string(greeting) + " (StaticText \"Nobody greeted yet\")", 0), 0u)
            << message;
        EXPECT_NE(message.find("did not take the keyboard focus"), std::string::npos) << message;
        EXPECT_EQ(nameValue(), "Ada Lovelace");
    }

    // A field that takes the focus is typed into, and only that field.
    Json typed = act("type_text", {{"element", password}, {"text", "s3cret\n"}});
    EXPECT_EQ(typed["via"], "keyboard") << typed.dump();
    auto field = findItem(items(pid), "TextField", "Password");
    ASSERT_TRUE(field);
    // The focus has moved to Password, so the unchanged name checked next shows that the typed
    // text went by the new focus and not the old one.
    EXPECT_EQ((*field)["focused"], true) << field->dump();
    EXPECT_EQ(nameValue(), "Ada Lovelace");
}

// A password field's text cannot be read back: text that went in through
// accessibility is not typed again by keys (it arrived twice, and the right
// password then failed). Its length is read from the test process.
TEST_F(DesktopHelperActions, TextIntoAPasswordFieldArrivesOnce) {
    auto window = programs.back()->firstWindow();
    ASSERT_TRUE(window);
    auto field = findElement(*window, hasRoleAndTitle("AXTextField", "Password"));
    ASSERT_TRUE(field);
    auto length = [&] { return ax::text(desktop()->accessibility(), *field, "AXNumberOfCharacters").value_or("-"); };
    const std::string before = length();
    for (const char* method : {"type_text", "paste"}) {
        SCOPED_TRACE(method);
        const std::string was = length();
        Json typed = act(method, {{"element", password}, {"text", "s3cr\u00e9t"}});
        EXPECT_EQ(typed["ok"], true) << typed.dump();
        EXPECT_TRUE(waitFor([&] { return length() == std::to_string(std::stoi(was) + 6); }, 3))
            << "length " << length() << " after " << was << ": " << typed.dump();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // and no keys after it
        EXPECT_EQ(length(), std::to_string(std::stoi(was) + 6)) << typed.dump();
    }
    EXPECT_EQ(before, "0");
}

TEST_F(DesktopHelperActions, PasteLeavesTheClipboardAsItWas) {
    struct Case {
        const char* name;
        // Run at the start of its own case and not while the table is built, because the second
        // case has to clear what the first one put on the clipboard.
        std::function<void()> ownClipboard;
        std::string before;  // what the form's Paste button reads before and after
    };
    const std::vector<Case> cases = {
        {"another program owns the clipboard", [&] { act("click", {{"element", copy}}); }, "copied by the form"},
        {"nobody owns the clipboard", [&] { desktop()->pasteboard().clearContents(); }, "(nothing to paste)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Pressing the form's Paste button afterwards copies the clipboard's text into the
        // greeting, which gives a reading from outside the helper before its own paste.
        c.ownClipboard();
        act("click", {{"element", paste}});
        ASSERT_TRUE(greetingBecomes(c.before));

        // Emptied first, so that the field's value is exactly the pasted text and nothing left
        // from the previous case.
        act("set_value", {{"element", name}, {"value", ""}});
        // Without an element the text goes through the clipboard into the focused field.
        Json pasted = act("paste", {{"text", std::string("pasted while ") + c.name}});
        EXPECT_EQ(pasted["via"], "clipboard") << pasted.dump();
        EXPECT_TRUE(nameBecomes(std::string("pasted while ") + c.name)) << nameValue().value_or("(none)");

        // Greeting changes the label away from c.before. Without this step the last check could
        // pass on the text left by the first Paste, even if the clipboard had not been restored.
        act("click", {{"element", greet}});
        ASSERT_TRUE(greetingBecomes(std::string("Hello, pasted while ") + c.name));
        act("click", {{"element", paste}});
        EXPECT_TRUE(greetingBecomes(c.before)) << "the clipboard was not given back";
    }

    // Into a named element the text is inserted directly; the clipboard is not touched.
    Json direct = act("paste", {{"element", name}, {"text", " and more"}});
    EXPECT_EQ(direct["via"], "accessibility") << direct.dump();
    EXPECT_EQ(refused("paste", {{"element", name}}), "missing string 'text'");
}

TEST_F(DesktopHelperActions, KeyCombinations) {
    act("set_value", {{"element", name}, {"value", "Ada"}});
    // Select all, then a shifted key replaces the selection.
    for (const char* key : {"cmd+a", "Shift_L+B"}) {
        Json pressed = act("press_key", {{"key", key}});
        EXPECT_EQ(pressed["ok"], true) << key;
        EXPECT_FALSE(pressed.contains("via"));
    }
    // "Ada" has become "B": had the selection failed, the letter would have been added to the
    // name, and without the shift it would be a small b.
    EXPECT_TRUE(nameBecomes("B")) << nameValue().value_or("(none)");
    // The menu's accelerator reaches the window.
    act("press_key", {{"key", "ctrl + s"}});
    // The combination was sent as "ctrl + s", so this also shows that spaces around the plus are
    // accepted.
    EXPECT_TRUE(greetingBecomes("Saved"));

    struct Case {
        Json key;
        std::string message;
    };
    // Messages quote the request as sent, but the key as normalized: "Ctrl_Left" in small letters
    // and without its "_l" reads "ctrleft". Modifiers alone, or only a space, are reported as
    // having no key.
    const std::vector<Case> cases = {
        {"cmd+foo", "unknown key 'foo' in 'cmd+foo'"},
        {"Ctrl_Left", "unknown key 'ctrleft' in 'Ctrl_Left'"},
        {"\u00e9", "unknown key '\u00e9' in '\u00e9'"},
        {"cmd+shift", "no key in 'cmd+shift'"},
        {" ", "no key in ' '"},
        {nullptr, "missing string 'key'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key.dump());
        Json params = Json::object();
        // A null entry stands for leaving the key out altogether, not for sending a null.
        if (!c.key.is_null()) params["key"] = c.key;
        EXPECT_EQ(refused("press_key", params), c.message);
    }
    // Calls the helper directly, because refused would add the pid that this request must lack.
    EXPECT_EQ(helper->error("press_key", {{"key", "a"}}), "missing number 'pid'");
    EXPECT_EQ(nameValue(), "B") << "refused keys type nothing";
}

TEST_F(DesktopHelperActions, PerformNamedActions) {
    act("set_value", {{"element", name}, {"value", "Bea"}});
    // By the label, in any case, or by the full name.
    for (const char* action : {"press", "Press", "AXPress"}) {
        // The Paste click that follows overwrites the greeting. Otherwise the second and third
        // spellings would pass on the text the first one produced.
        SCOPED_TRACE(action);
        act("click", {{"element", paste}});  // something else first
        Json done = act("perform_action", {{"element", greet}, {"action", action}});
        EXPECT_EQ(done["ok"], true);
        EXPECT_FALSE(done.contains("via"));
        EXPECT_TRUE(greetingBecomes("Hello, Bea"));
    }
    EXPECT_EQ(act("perform_action", {{"element", 0}, {"action", "raise"}})["ok"], true) << "the window raises";
    EXPECT_EQ(act("perform_action", {{"element", name}, {"action", "Confirm"}})["ok"], true);

    struct Case {
        Json params;
        std::string message;
    };
    // Both spellings give the same message: a bare "Foo" gets the AX prefix, and "AXFoo" is not
    // prefixed twice.
    const std::vector<Case> cases = {
        {{{"element", greet}, {"action", "Foo"}}, "AXFoo failed (AXError -25206); use an action listed for that element"},
        {{{"element", greet}, {"action", "AXFoo"}}, "AXFoo failed (AXError -25206); use an action listed for that element"},
        {{{"element", greet}}, "missing string 'action'"},
        {{{"action", "press"}}, "missing number 'element'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params.dump());
        EXPECT_EQ(refused("perform_action", c.params), c.message);
    }
}

// The list window (tests/linux/apps/list.c): eighty buttons in a scrolled
// window, and a slider.
class DesktopHelperScrolling : public DesktopHelperTest {
protected:
    void SetUp() override {
        DesktopHelperTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        RunningProgram* list = start("list");
        ASSERT_TRUE(list);
        pid = list->pid();
    }
    // Whether a list button is laid out inside the visible part of the window.
    bool onScreen(const std::string& label) {
        // Relies on the helper giving a frame only to items in view. A button missing from the
        // read altogether also counts as not on screen.
        auto item = findItem(items(pid), "Button", label);
        return item && item->contains("frame");
    }
    Json act(const std::string& method, Json params) {
        params["pid"] = pid;
        return helper->result(method, params);
    }
    Pid pid = 0;
};

TEST_F(DesktopHelperScrolling, ScrollBringsOtherItemsIntoView) {
    std::string text = tree(pid);
    auto area = elementNumber(text, "ScrollArea");
    auto first = elementNumber(text, "Button \"Item 1\"");
    ASSERT_TRUE(area && first) << text;
    ASSERT_TRUE(onScreen("Item 1"));
    // The starting state matters: without it, Item 40 being in view after the scroll would prove
    // nothing.
    ASSERT_FALSE(onScreen("Item 40"));

    // The element named is a button inside the list, not the scroll area, so the helper has to
    // find what scrolls around it.
    Json down = act("scroll", {{"element", *first}, {"direction", "Down"}, {"amount", 500}});
    EXPECT_EQ(down["ok"], true);
    EXPECT_EQ(down["via"], "accessibility") << down.dump();
    // Both conditions are needed: Item 1 leaving the view shows that the list moved, not just that
    // more of it was reported.
    EXPECT_TRUE(waitFor([&] { return onScreen("Item 40") && !onScreen("Item 1"); }, 5))
        << "half the list down, its middle is in view";

    // Read after the scroll, a button that came into view is pressed.
    auto forty = elementNumber(tree(pid), "Button \"Item 40\"");
    ASSERT_TRUE(forty);
    act("click", {{"element", *forty}});
    EXPECT_TRUE(shows(pid, "StaticText", "Picked Item 40"));

    // Without a point or element the window's centre, which lies over the list.
    Json up = act("scroll", {{"direction", "up"}, {"amount", 50}});
    EXPECT_EQ(up["via"], "accessibility") << up.dump();
    EXPECT_TRUE(waitFor([&] { return onScreen("Item 1"); }, 5));

    struct Case {
        Json params;
        std::string message;
    };
    // Every case has the bad direction, yet two of them report something else: the element and the
    // point are checked before the direction.
    const std::vector<Case> cases = {
        {{{"direction", "sideways"}}, "direction must be up, down, left or right"},
        {{{"element", 9999}, {"direction", "sideways"}},
         "element 9999 is not known; read the window (computer_state), then use its element numbers"},
        {{{"x", -1}, {"y", 10}, {"direction", "sideways"}}, "point (-1, 10) is outside the window ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params.dump());
        Json params = c.params;
        params["pid"] = pid;
        std::string message = helper->error("scroll", params);
        // Compared only over the expected length, because the out-of-window message goes on with
        // the window's size, which this test does not know.
        EXPECT_EQ(message.substr(0, c.message.size()), c.message);
    }
}

TEST_F(DesktopHelperScrolling, SliderBySetValueWheelAndDrag) {
    auto zoomValue = [&] { return valueOf(pid, "Slider", "Zoom").value_or("(none)"); };
    int64_t zoom = number(pid, "Slider \"Zoom\"");
    Json set = act("set_value", {{"element", zoom}, {"value", "40"}});
    EXPECT_EQ(set["via"], "accessibility") << set.dump();
    EXPECT_TRUE(waitFor([&] { return zoomValue() == "40"; }, 5)) << zoomValue();

    // Over the slider there is no scroll area: the wheel turns instead, and moves the slider.
    Json wheel = act("scroll", {{"element", zoom}, {"direction", "down"}, {"amount", 3}});
    EXPECT_EQ(wheel["via"], "pointer") << wheel.dump();
    // Asks only that the value leave 40; how far one wheel step moves the slider is not fixed
    // here.
    EXPECT_TRUE(waitFor([&] { return zoomValue() != "40"; }, 5)) << zoomValue();

    // Dragging the knob from the left end to the right end.
    act("set_value", {{"element", zoom}, {"value", "0"}});
    // Must be reached before the frame is used: the drag starts near the left end, and the knob is
    // there only at 0.
    ASSERT_TRUE(waitFor([&] { return zoomValue() == "0"; }, 5)) << zoomValue();
    auto item = findItem(items(pid), "Slider", "Zoom");
    ASSERT_TRUE(item && item->contains("frame"));
    const Json& frame = (*item)["frame"];
    double y = frame[1].get<double>() + frame[3].get<double>() / 2;
    // Slightly inside both ends, so the press lands on the knob and the release stays within the
    // slider. A frame with x 10 and width 200 gives 14 and 208.
    double left = frame[0].get<double>() + 4, right = frame[0].get<double>() + frame[2].get<double>() - 2;
    Json dragged = act("drag", {{"from_x", left}, {"from_y", y}, {"to_x", right}, {"to_y", y}});
    EXPECT_EQ(dragged["ok"], true);
    EXPECT_FALSE(dragged.contains("via"));
    // The test for "(none)" must come first, because std::stod throws on text that is not a
    // number. Over 50 is enough to show that the knob followed the pointer.
    EXPECT_TRUE(waitFor([&] { return zoomValue() != "(none)" && std::stod(zoomValue()) > 50; }, 5)) << zoomValue();

    Json params = {{"pid", pid}, {"from_x", left}, {"from_y", y}, {"to_x", right}};
    EXPECT_EQ(helper->error("drag", params), "drag needs from_x, from_y, to_x, to_y");
    // Completes the request that was refused for lacking to_y, with a value far below the window,
    // so the same parameters now fail on the point.
    params["to_y"] = 100000;
    std::string outside = helper->error("drag", params);
    EXPECT_EQ(outside.rfind("point (", 0), 0u) << outside;
}

}  // namespace
}  // namespace brivane::linux_test
