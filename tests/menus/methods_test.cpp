/*
 * Checks how menus are listed and how items are chosen by a path of titles, on a simulated desktop
 * instead of a real one. Tests build a Desktop and a core::Context over it, pass JSON parameters
 * to menuItemsMethod or menuMethod, and compare the returned JSON or the message of the RPCError
 * thrown. What a press did is read back from the text of the "status" node, and the time spent
 * waiting from the desktop's own clock, so milliseconds can be compared exactly. Since a press
 * changes both, the looping tests that press build a new desktop for each case.
 */
#include "menus/methods.h"

#include <gtest/gtest.h>

#include "ax/readers.h"
#include "menus/tree.h"
#include "platform/sim/desktop.h"

using namespace brivane;
using core::Json;
using platform::sim::Desktop;

namespace {

constexpr platform::Pid editor = 300;

std::unique_ptr<Desktop> editorDesktop() { return Desktop::fromFile(BRIVANE_FIXTURES_DIR "/menus-editor.json"); }

// The node is dereferenced unchecked, so the fixture has to keep one called "status". A node
// without a value reads as an empty string.
std::string status(Desktop& d) { return d.findNode("status")->textAttribute("AXValue").value_or(""); }

// A call that returns normally yields "(no error)", which matches none of the expected messages,
// so a missing throw fails the comparison. Exceptions of other types pass through to gtest.
std::string errorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const core::RPCError& e) {
        return e.message;
    }
    return "(no error)";
}

std::vector<std::string> titles(const Json& items) {
    std::vector<std::string> out;
    for (auto& item : items) out.push_back(item.at("title"));
    return out;
}

}  // namespace

TEST(MenuItems, ListsTheMenuBarForAnyUnusablePath) {
    // The braces decide the JSON type: {"File", 3} becomes an array with a number in it, while
    // {{"title", "File"}} becomes an object. A path that is absent, empty, or not an array made up
    // of strings lists the bar here, whereas menuMethod rejects such paths with an error.
    std::vector<Json> params = {
        {{"pid", editor}},
        {{"pid", editor}, {"path", Json::array()}},
        {{"pid", editor}, {"path", "File"}},
        {{"pid", editor}, {"path", {"File", 3}}},
        {{"pid", editor}, {"path", nullptr}},
        {{"pid", editor}, {"path", {{"title", "File"}}}},
    };
    for (auto& p : params) {
        auto d = editorDesktop();
        core::Context ctx(*d);
        Json items = menus::menuItemsMethod(ctx, p);
        EXPECT_EQ(titles(items), (std::vector<std::string>{"Editor", "File", "Format", "Window"})) << p.dump();
        EXPECT_EQ(items[1], (Json{{"title", "File"}, {"enabled", true}, {"submenu", true}})) << p.dump();
        EXPECT_EQ(items[3], (Json{{"title", "Window"}, {"enabled", true}, {"submenu", false}})) << p.dump();
    }
}

TEST(MenuItems, DescribesEachItemOfAMenu) {
    auto d = editorDesktop();
    core::Context ctx(*d);
    // The path says "file" and the menu is titled "File": letter case does not matter when
    // matching. The whole array is compared, so an unexpected key on any item fails too.
    Json file = menus::menuItemsMethod(ctx, {{"pid", editor}, {"path", {"file"}}});
    Json expected = Json::parse(R"([
        {"title": "New", "enabled": true, "submenu": false, "shortcut": "cmd+n"},
        {"title": "Open…", "enabled": true, "submenu": false, "shortcut": "cmd+o"},
        {"title": "Open Recent", "enabled": true, "submenu": true},
        {"title": "Save", "enabled": true, "submenu": false, "shortcut": "cmd+s"},
        {"title": "Save As…", "enabled": true, "submenu": false, "shortcut": "shift+cmd+s"},
        {"title": "Export as PDF…", "enabled": false, "submenu": false},
        {"title": "Print…", "enabled": true, "submenu": false, "shortcut": "cmd+p"},
        {"title": "Revert", "enabled": true, "submenu": false},
        {"title": "Empty Submenu", "enabled": true, "submenu": true}
    ])");
    EXPECT_EQ(file, expected);

    Json format = menus::menuItemsMethod(ctx, {{"pid", editor}, {"path", {"Format"}}});
    // An item with no usable shortcut has no "shortcut" key at all, not a null or empty one, as
    // "Odd Key" and "Zoom In" show. Modifiers come in a fixed order, with shift or ctrl written
    // before cmd.
    Json expectedFormat = Json::parse(R"([
        {"title": "Font", "enabled": true, "submenu": true},
        {"title": "Make Plain Text", "enabled": true, "submenu": false, "shortcut": "shift+cmd+t"},
        {"title": "Strike", "enabled": true, "submenu": false, "shortcut": "cmd+x"},
        {"title": "Toggle Ruler", "enabled": true, "submenu": false, "shortcut": "cmd+r"},
        {"title": "Full Screen", "enabled": true, "submenu": false, "shortcut": "ctrl+cmd+f"},
        {"title": "Outline", "enabled": true, "submenu": false, "shortcut": "f5"},
        {"title": "Page Down", "enabled": true, "submenu": false, "shortcut": "pagedown"},
        {"title": "Odd Key", "enabled": true, "submenu": false},
        {"title": "Run", "enabled": true, "submenu": false, "shortcut": "cmd+return"},
        {"title": "Zoom In", "enabled": true, "submenu": false}
    ])");
    EXPECT_EQ(format, expectedFormat) << "\"cmd++\" cannot be pressed, so it is not listed";

    Json font = menus::menuItemsMethod(ctx, {{"pid", editor}, {"path", {"Format", "Font"}}});
    // "checked" appears only on an item that carries a mark, so callers test for the key and do
    // not expect false.
    EXPECT_EQ(font[0], (Json{{"title", "Bold"}, {"enabled", true}, {"submenu", false}, {"shortcut", "cmd+b"}, {"checked", true}}));
    EXPECT_FALSE(font[1].contains("checked")) << "an empty check mark is no check mark";
    EXPECT_EQ(font[3]["title"], " duplicate ") << "titles are listed exactly as read";

    // Ending the path on a plain item gives an empty list, but going one step beyond it, as
    // {"File", "New", "x"} does in Failures, is an error.
    EXPECT_EQ(menus::menuItemsMethod(ctx, {{"pid", editor}, {"path", {"File", "New"}}}), Json::array()) << "an item without a submenu";
    EXPECT_EQ(titles(menus::menuItemsMethod(ctx, {{"pid", editor}, {"path", {"File", "Open Recent"}}})),
              (std::vector<std::string>{"Letter.txt", "Clear Menu"}));
}

TEST(MenuItems, Failures) {
    auto d = editorDesktop();
    core::Context ctx(*d);
    struct Case {
        Json params;
        std::string message;
    };
    // A pid sent as the string "300" is not converted and counts as missing. A title that is not
    // found is quoted as it was sent, so " x " keeps its blanks in the message.
    std::vector<Case> cases = {
        {Json::object(), "missing number 'pid'"},
        {{{"pid", "300"}}, "missing number 'pid'"},
        {{{"pid", 301}}, "the app has no menu bar"},
        {{{"pid", 999}}, "the app has no menu bar"},
        {{{"pid", editor}, {"path", {"Fiel"}}}, "no menu item \"Fiel\"; items here: Editor, File, Format, Window"},
        // separators stay out of the list of what is there
        {{{"pid", editor}, {"path", {"File", "Open Recent", "Nothing"}}}, "no menu item \"Nothing\"; items here: Letter.txt, Clear Menu"},
        {{{"pid", editor}, {"path", {"File", "New", "x"}}}, "no menu item \"x\": \"New\" opens no submenu"},
        // An item that opens a menu that fills itself only when open (Gecko's) is one with a submenu.
        {{{"pid", editor}, {"path", {"File", "Empty Submenu", " x "}}},
         "no menu item \" x \": \"Empty Submenu\" lists no items (a menu may fill itself only while it is open: "
         "open it with a click, then read the window)"},
    };
    for (auto& c : cases)
        EXPECT_EQ(errorOf([&] { menus::menuItemsMethod(ctx, c.params); }), c.message) << c.params.dump();
}

TEST(MenuNode, FirstOfTwoSameTitlesWins) {
    auto d = editorDesktop();
    core::Context ctx(*d);
    // Matching ignores case and outer blanks, so "DUPLICATE" fits both "Duplicate" and " duplicate
    // ". The two differ in spelling, so the title read back tells which one was taken.
    auto node = menus::menuNode(ctx.ax(), editor, {"FORMAT ", "font", "DUPLICATE"});
    EXPECT_EQ(ax::text(ctx.ax(), node, "AXTitle"), "Duplicate");
    EXPECT_EQ(menus::menuNode(ctx.ax(), editor, {}), d->elementFor(d->app(editor)->menuBar)) << "the empty path is the bar";
}

TEST(Menu, PressesTheItemAndSettles) {
    auto d = editorDesktop();
    core::Context ctx(*d);
    // Three typed dots match the single ellipsis character in "Save As…". The 340 ms fits samples
    // taken every 120 ms from 100 ms on: the change seen at 100, then equal samples at 220 and
    // 340.
    EXPECT_EQ(menus::menuMethod(ctx, {{"pid", editor}, {"path", {"file", "save as..."}}}), (Json{{"ok", true}, {"settled_ms", 340}}));
    EXPECT_EQ(status(*d), "save as");
}

TEST(Menu, WaitsWhileTheWindowIsBusy) {
    auto d = editorDesktop();
    core::Context ctx(*d);
    // Busy until 500 ms, the change seen at 580, calm equal samples at 700 and 820.
    EXPECT_EQ(menus::menuMethod(ctx, {{"pid", editor}, {"path", {"File", "Save"}}}), (Json{{"ok", true}, {"settled_ms", 820}}));
    EXPECT_EQ(status(*d), "saved");
}

TEST(Menu, SettleParameters) {
    struct Case {
        Json extra;
        int64_t ms;
    };
    // Only the boolean false turns settling off; the string "no" still waits. A fractional window
    // number is cut to its whole part, so 1.7 means window 1, and a string falls back to the first
    // window. 5020 lies on the same sampling grid, 100 + 41 × 120, and is its first point past
    // 5000.
    std::vector<Case> cases = {
        {{{"settle", false}}, 0},
        {{{"settle", "no"}}, 340},
        {{{"window", 1}}, 5020},   // the ticking window never holds still
        {{{"window", 1.7}}, 5020},
        {{{"window", 9}}, 340},    // out of range: the first window
        {{{"window", "1"}}, 340},
    };
    for (auto& c : cases) {
        auto d = editorDesktop();
        core::Context ctx(*d);
        Json params = {{"pid", editor}, {"path", {"File", "New"}}};
        params.update(c.extra);
        EXPECT_EQ(menus::menuMethod(ctx, params)["settled_ms"], c.ms) << c.extra.dump();
        // now() is in seconds. Adding 0.5 before the cast rounds to the nearest millisecond, as a
        // product just under 340 would otherwise be cut to 339. The match also shows that the
        // press itself takes no time on this clock.
        EXPECT_EQ(int64_t(d->now() * 1000 + 0.5), c.ms) << c.extra.dump();
        EXPECT_EQ(status(*d), "new document");
    }
}

TEST(Menu, PressesAMenuBarItemItself) {
    auto d = editorDesktop();
    core::Context ctx(*d);
    // "settled_ms" stays in the answer when settling is off, as 0, so callers can read it either
    // way.
    EXPECT_EQ(menus::menuMethod(ctx, {{"pid", editor}, {"path", {"File"}}, {"settle", false}}), (Json{{"ok", true}, {"settled_ms", 0}}));
    EXPECT_EQ(status(*d), "file menu opened");
}

TEST(Menu, ItemWithoutReadableEnabledStateIsChosen) {
    auto d = editorDesktop();
    core::Context ctx(*d);
    // "Revert" is also listed with "enabled": true in DescribesEachItemOfAMenu, so listing and
    // pressing agree on it.
    menus::menuMethod(ctx, {{"pid", editor}, {"path", {"File", "Revert"}}, {"settle", false}});
    EXPECT_EQ(status(*d), "reverted");
}

TEST(Menu, Failures) {
    struct Case {
        Json params;
        std::string message;
    };
    // Unlike the listing, a press has no fallback for an unusable path, since there would be
    // nothing to press. The last two cases differ in when they fail: the PDF export is refused
    // because it is disabled, while "Print…" is listed as enabled and fails only when it is
    // chosen.
    std::vector<Case> cases = {
        {{{"path", {"File", "Save"}}}, "missing number 'pid'"},
        {{{"pid", editor}}, "give the menu path, e.g. [\"File\", \"Save\"]"},
        {{{"pid", editor}, {"path", Json::array()}}, "give the menu path, e.g. [\"File\", \"Save\"]"},
        {{{"pid", editor}, {"path", "File"}}, "give the menu path, e.g. [\"File\", \"Save\"]"},
        {{{"pid", editor}, {"path", {"File", 1}}}, "give the menu path, e.g. [\"File\", \"Save\"]"},
        {{{"pid", 301}, {"path", {"File"}}}, "the app has no menu bar"},
        {{{"pid", editor}, {"path", {"File", "Sve"}}},
         "no menu item \"Sve\"; items here: New, Open…, Open Recent, Save, Save As…, Export as PDF…, Print…, Revert, Empty Submenu"},
        // the path as sent, not the titles found
        {{{"pid", editor}, {"path", {" file", "export as pdf..."}}}, "menu item \" file › export as pdf...\" is disabled right now"},
        {{{"pid", editor}, {"path", {"File", "Print…"}}}, "could not choose \"File › Print…\""},
    };
    for (auto& c : cases) {
        auto d = editorDesktop();
        core::Context ctx(*d);
        EXPECT_EQ(errorOf([&] { menus::menuMethod(ctx, c.params); }), c.message) << c.params.dump();
        // "Ready" is the text the fixture starts with. With a new desktop for each case, any other
        // text comes from this case's own call.
        EXPECT_EQ(status(*d), "Ready") << c.params.dump() << ": nothing was pressed";
        EXPECT_EQ(d->now(), 0) << c.params.dump() << ": no waiting after a failure";
    }
}

TEST(MenuDemo, WriterFormatsBoldFromItsMenu) {
    auto d = Desktop::demo();
    core::Context ctx(*d);
    constexpr platform::Pid writer = 810;
    Json font = menus::menuItemsMethod(ctx, {{"pid", writer}, {"path", {"Format", "Font"}}});
    ASSERT_GE(font.size(), 2u);
    // Compared before the press, as an exact object: Bold has no "checked" key yet, and the press
    // below is what adds it.
    EXPECT_EQ(font[1], (Json{{"title", "Bold"}, {"enabled", true}, {"submenu", false}, {"shortcut", "cmd+b"}}));
    // With no "settle" given this press waits too and moves the clock on, so the 940 expected from
    // the save below counts from that call's own start, not from the desktop's.
    EXPECT_EQ(menus::menuMethod(ctx, {{"pid", writer}, {"path", {"Format", "Font", "Bold"}}})["ok"], true);
    EXPECT_EQ(menus::menuItemsMethod(ctx, {{"pid", writer}, {"path", {"Format", "Font"}}})[1]["checked"], true);
    // Saving keeps the window busy for 600 ms: the change shows at 700, calm equal samples at 820 and 940.
    EXPECT_EQ(menus::menuMethod(ctx, {{"pid", writer}, {"path", {"File", "Save"}}})["settled_ms"], 940);
}
