// Reading and choosing menu items through the real executable.
#include <gtest/gtest.h>

#include "support/helper_process.h"

namespace brivane::test {
namespace {

TEST(HelperMenus, ListsAndChoosesItemsOverTheSocket) {
    HelperOptions options;
    options.fixtureFile = fixturePath("menus-editor.json");
    HelperProcess helper(options);

    Json bar = helper.result("menu_items", {{"pid", 300}});
    ASSERT_TRUE(bar.is_array());
    ASSERT_EQ(bar.size(), 4u);
    EXPECT_EQ(bar[1], (Json{{"title", "File"}, {"enabled", true}, {"submenu", true}}));

    Json file = helper.result("menu_items", {{"pid", 300}, {"path", {"File"}}});
    ASSERT_TRUE(file.is_array());
    EXPECT_EQ(file[4], (Json{{"title", "Save As…"}, {"enabled", true}, {"submenu", false}, {"shortcut", "shift+cmd+s"}}));

    Json missing = helper.call("menu_items", {{"pid", 300}, {"path", {"Fiel"}}});
    EXPECT_EQ(missing["error"]["message"], "no menu item \"Fiel\"; items here: Editor, File, Format, Window") << missing.dump();

    Json disabled = helper.call("menu", {{"pid", 300}, {"path", {"File", "Export as PDF…"}}});
    EXPECT_EQ(disabled["error"]["message"], "menu item \"File › Export as PDF…\" is disabled right now") << disabled.dump();

    // The item sets the status line: a change the answer reports.
    EXPECT_EQ(helper.result("menu", {{"pid", 300}, {"path", {"File", "Save As…"}}}),
              (Json{{"ok", true}, {"settled_ms", 340}, {"changed", true}}));
}

}  // namespace
}  // namespace brivane::test
