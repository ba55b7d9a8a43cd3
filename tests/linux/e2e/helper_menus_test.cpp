// The form's menu bar through the real helper: listing items with their
// shortcuts and marks, and choosing them.
#include "desktop_helper.h"

namespace brivane::linux_test {
namespace {

using DesktopHelperMenus = DesktopHelperTest;

// Listings are compared as whole JSON values, so a key that should not be there fails a case just
// as a missing one does. Without a usable path the helper answers with the menu bar itself rather
// than an error.
TEST_F(DesktopHelperMenus, ListsItemsWithShortcutsAndMarks) {
    RunningProgram* form = start("form");
    ASSERT_TRUE(form);
    Pid pid = form->pid();
    const Json bar = Json::array({{{"title", "File"}, {"enabled", true}, {"submenu", true}}});
    // "checked" is expected just on the check item and "shortcut" just on the item that has one.
    // Save must not come back with "checked": false.
    const Json file = Json::array({{{"title", "Save"}, {"enabled", true}, {"submenu", false}, {"shortcut", "ctrl+s"}},
                                   {{"title", "Wrap Lines"}, {"enabled", true}, {"submenu", false}, {"checked", true}}});
    struct Case {
        const char* name;
        Json path;  // null: no "path" at all
        Json items;
    };
    const std::vector<Case> cases = {
        {"no path", nullptr, bar},
        {"empty path", Json::array(), bar},
        {"path that is not a list of strings", Json::array({1}), bar},
        {"path as one string", "File", bar},
        {"the File menu", Json::array({"File"}), file},
        {"title in other case with spaces", Json::array({"  fILE "}), file},
        {"an item without a submenu", Json::array({"File", "Save"}), Json::array()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json params = {{"pid", pid}};
        // A case built with nullptr holds a JSON null, and leaving the key out keeps "no path"
        // distinct from the empty array sent by the next case.
        if (!c.path.is_null()) params["path"] = c.path;
        EXPECT_EQ(helper->result("menu_items", params), c.items);
    }
    // The shortcut does what the item does when pressed exactly as listed.
    EXPECT_FALSE(shows(pid, "StaticText", "Saved"));
    // The key comes from the expected listing, here "ctrl+s", so the notation that menu_items
    // prints must also be one that press_key accepts. "Saved" has to be absent beforehand, or its
    // appearance would prove nothing.
    Json pressed = helper->result("press_key", {{"pid", pid}, {"key", file[0]["shortcut"]}});
    EXPECT_EQ(pressed.value("ok", false), true) << pressed.dump();
    EXPECT_TRUE(waitFor([&] { return shows(pid, "StaticText", "Saved"); }, 5));
}

TEST_F(DesktopHelperMenus, ChoosesItemsAndToggles) {
    RunningProgram* form = start("form");
    ASSERT_TRUE(form);
    Pid pid = form->pid();
    // Reads the File menu afresh on each call. The size check keeps index 1, Wrap Lines, in range,
    // and a missing "checked" counts as unchecked.
    auto wrapChecked = [&] {
        Json items = helper->result("menu_items", {{"pid", pid}, {"path", {"File"}}});
        return items.is_array() && items.size() == 2 && items[1].value("checked", false);
    };
    // The loop expects false and then true, which holds only if the item starts out checked.
    ASSERT_TRUE(wrapChecked());
    // Each choice flips the check item; the mark follows.
    for (bool checkedAfter : {false, true}) {
        // "wrap lines" must find "Wrap Lines": titles in a path match without regard to case.
        Json chosen = helper->result("menu", {{"pid", pid}, {"path", {"File", "wrap lines"}}});
        EXPECT_EQ(chosen["ok"], true);
        EXPECT_TRUE(chosen["settled_ms"].is_number_integer());
        EXPECT_TRUE(waitFor([&] { return wrapChecked() == checkedAfter; }, 5)) << "checked should be " << checkedAfter;
    }
    // With settling off the reply is fixed, so it can be compared whole: exactly these two keys,
    // and a wait of 0.
    Json saved = helper->result("menu", {{"pid", pid}, {"path", {"File", "Save"}}, {"settle", false}});
    EXPECT_EQ(saved, Json({{"ok", true}, {"settled_ms", 0}}));
    EXPECT_TRUE(shows(pid, "StaticText", "Saved"));
}

TEST_F(DesktopHelperMenus, ClearErrors) {
    RunningProgram* form = start("form");
    ASSERT_TRUE(form);
    RunningProgram* list = start("list");
    ASSERT_TRUE(list);
    struct Case {
        const char* method;
        Json params;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"menu_items", {{"pid", form->pid()}, {"path", {"Edit"}}}, "no menu item \"Edit\"; items here: File"},
        {"menu", {{"pid", form->pid()}, {"path", {"File", "Open"}}}, "no menu item \"Open\"; items here: Save, Wrap Lines"},
        {"menu", {{"pid", form->pid()}, {"path", {"File", "Save", "Deeper"}}}, "no menu item \"Deeper\": \"Save\" opens no submenu"},
        {"menu", {{"pid", form->pid()}}, "give the menu path, e.g. [\"File\", \"Save\"]"},
        {"menu", {{"pid", form->pid()}, {"path", Json::array()}}, "give the menu path, e.g. [\"File\", \"Save\"]"},
        {"menu_items", {{"pid", list->pid()}}, "the app has no menu bar"},
        {"menu", {{"pid", list->pid()}, {"path", {"File"}}}, "the app has no menu bar"},
        {"menu_items", Json::object(), "missing number 'pid'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params.dump());
        EXPECT_EQ(helper->error(c.method, c.params), c.message);
    }
}

}  // namespace
}  // namespace brivane::linux_test
