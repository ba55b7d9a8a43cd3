// Everyday applications from Debian, driven through the real helper and
// client the way an agent drives them: launch, read, type text with accents
// and an emoji, select and replace a word, and save through the application's
// own dialog. Each test is skipped when its application is not installed.
#include "corpus.h"

namespace brivane::linux_test {
namespace {

// GTK 3. The Save As dialog runs inside the handler of the menu item's
// action; the application must neither freeze nor lose the text.
TEST_F(Corpus, MousepadWritesSavesThroughItsDialogAndKeepsAnswering) {
    if (!installed("mousepad")) GTEST_SKIP() << "mousepad is not installed";
    // By its entry's Name: the editor, not the settings entry that runs the same program.
    Pid pid = launch("Mousepad");
    ASSERT_GT(pid, 0);
    Json again = helper->result("launch_app", {{"app", "mousepad"}});
    EXPECT_EQ(again.value("pid", 0), pid) << again.dump();
    EXPECT_EQ(again["bundleId"], "org.xfce.mousepad");
    EXPECT_EQ(again["name"], "Mousepad");
    int64_t area = await(pid, "TextArea");  // shown although empty: where the text goes
    ASSERT_GE(area, 0);
    std::string read = tree(pid);
    EXPECT_EQ(read.find("MenuItem"), std::string::npos) << "closed menus are not shown:\n" << read;

    EXPECT_EQ(helper->result("type_text", {{"pid", pid}, {"element", area}, {"text", "Gr\u00fc\u00dfe \U0001F600\n"}})["ok"],
              true);
    EXPECT_EQ(helper->result("type_text", {{"pid", pid}, {"element", area}, {"text", "one cafe\u0301 two"}})["ok"], true);
    EXPECT_EQ(helper->result("select_text", {{"pid", pid}, {"element", area}, {"text", "caf\u00e9"}}), Json({{"ok", true}}));
    EXPECT_EQ(helper->result("type_text", {{"pid", pid}, {"element", area}, {"text", "th\u00e9"}})["ok"], true);
    const std::string expected = "Gr\u00fc\u00dfe \U0001F600\none th\u00e9 two";
    EXPECT_TRUE(waitFor([&] { return value(pid, area) == expected; }, 5)) << value(pid, area).value_or("(none)");

    EXPECT_EQ(helper->result("menu", {{"pid", pid}, {"path", {"File", "Save As..."}}})["ok"], true);
    std::optional<int64_t> dialog;
    ASSERT_TRUE(waitFor([&] { return (dialog = windowTitled(pid, "Save As")).has_value(); }, 10))
        << "the dialog is not listed as a window";
    // Windows are listed front to back: the dialog just opened comes first.
    EXPECT_EQ(*dialog, 0);
    int64_t name = await(pid, "TextField", {{"window", *dialog}});
    std::string path = home_.path() + "/saved by mousepad.txt";
    EXPECT_EQ(helper->result("set_value", {{"pid", pid}, {"window", *dialog}, {"element", name}, {"value", path}})["ok"],
              true);
    // A key while the dialog runs inside the action's handler must not freeze the application.
    EXPECT_EQ(helper->result("press_key", {{"pid", pid}, {"window", *dialog}, {"key", "return"}})["ok"], true);
    EXPECT_TRUE(waitFor([&] { return fileText(path) == expected + "\n" || fileText(path) == expected; }, 10))
        << "on disk: " << fileText(path);

    // Still answering: the title names the file, and typing and saving go on.
    EXPECT_TRUE(waitFor([&] { return windowTitled(pid, "saved by mousepad.txt").has_value(); }, 10));
    EXPECT_EQ(helper->result("type_text", {{"pid", pid}, {"text", "!"}})["ok"], true);
    // Saved with the shortcut that the File menu lists for Save.
    std::string save;
    for (const auto& item : helper->result("menu_items", {{"pid", pid}, {"path", {"File"}}})) {
        std::string title = item.value("title", "");
        title.erase(title.find_last_not_of(' ') + 1);  // mousepad pads its titles
        if (title == "Save") save = item.value("shortcut", "");
    }
    EXPECT_EQ(save, "ctrl+s");
    EXPECT_EQ(helper->result("press_key", {{"pid", pid}, {"key", save}})["ok"], true);
    EXPECT_TRUE(waitFor([&] { return fileText(path).find('!') != std::string::npos; }, 10)) << fileText(path);
}

// Qt 5 counts text offsets in UTF-16 units, cuts an insertion to the length
// it is given in those units, and runs an action before it answers it.
TEST_F(Corpus, FeatherpadEditsAndSavesThroughItsDialog) {
    if (!installed("featherpad")) GTEST_SKIP() << "featherpad is not installed";
    Pid pid = launch("featherpad");
    ASSERT_GT(pid, 0);
    int64_t area = await(pid, "TextArea");
    ASSERT_GE(area, 0);
    EXPECT_NE(tree(pid).find("Button \"New\" (Press)"), std::string::npos) << "Qt's Press action is understood";

    EXPECT_EQ(helper->result("set_value", {{"pid", pid}, {"element", area}, {"value", "hello"}})["ok"], true);
    EXPECT_EQ(helper->result("paste", {{"pid", pid}, {"element", area}, {"text", " [\u00e9] \U0001F600 x"}})["ok"], true);
    EXPECT_TRUE(waitFor([&] { return value(pid, area) == "hello [\u00e9] \U0001F600 x"; }, 5))
        << value(pid, area).value_or("(none)");
    // After the emoji: the selection lands on the "x", not one unit before it.
    EXPECT_EQ(helper->result("select_text", {{"pid", pid}, {"element", area}, {"text", "x"}}), Json({{"ok", true}}));
    EXPECT_EQ(helper->result("type_text", {{"pid", pid}, {"element", area}, {"text", "Y"}})["ok"], true);
    // A decomposed search finds the precomposed letter.
    EXPECT_EQ(helper->result("select_text", {{"pid", pid}, {"element", area}, {"text", "e\u0301"}}), Json({{"ok", true}}));
    EXPECT_EQ(helper->result("type_text", {{"pid", pid}, {"element", area}, {"text", "\u00ea"}})["ok"], true);
    const std::string expected = "hello [\u00ea] \U0001F600 Y";
    EXPECT_TRUE(waitFor([&] { return value(pid, area) == expected; }, 5)) << value(pid, area).value_or("(none)");

    // Qt answers the action only when the modal dialog it opens is closed:
    // the choice still succeeds, and the dialog is a window to fill in.
    EXPECT_EQ(helper->result("menu", {{"pid", pid}, {"path", {"File", "Save As"}}})["ok"], true);
    std::optional<int64_t> dialog;
    ASSERT_TRUE(waitFor([&] { return (dialog = windowTitled(pid, "Save as")).has_value(); }, 10))
        << "the dialog is not listed as a window";
    int64_t name = await(pid, "TextField \"File name:\"", {{"window", *dialog}});
    std::string path = home_.path() + "/saved by featherpad.txt";
    EXPECT_EQ(helper->result("set_value", {{"pid", pid}, {"window", *dialog}, {"element", name}, {"value", path}})["ok"],
              true);
    EXPECT_EQ(helper->result("press_key", {{"pid", pid}, {"window", *dialog}, {"key", "return"}})["ok"], true);
    EXPECT_TRUE(waitFor([&] { return fileText(path) == expected || fileText(path) == expected + "\n"; }, 10))
        << "on disk: " << fileText(path);
    EXPECT_TRUE(waitFor([&] { return windowTitled(pid, "saved by featherpad.txt").has_value(); }, 10));
}

// GTK 4: widgets are SENSITIVE rather than ENABLED, VISIBLE but never
// SHOWING, placed relative to their window, named after their class when
// unlabelled, and read "" for a text's whole length.
TEST_F(Corpus, GnomeTextEditorEditsAndSavesThroughItsDialog) {
    if (!installed("gnome-text-editor")) GTEST_SKIP() << "gnome-text-editor is not installed";
    // Started directly: the desktop entry asks the session bus to start it.
    programs.push_back(std::make_unique<RunningProgram>(std::vector<std::string>{"gnome-text-editor"}));
    Pid pid = programs.back()->pid();
    ASSERT_GT(pid, 0);
    int64_t area = await(pid, "TextArea");
    ASSERT_GE(area, 0);
    std::string read = tree(pid);
    EXPECT_EQ(read.find("\"Gtk"), std::string::npos) << read;
    EXPECT_EQ(read.find("clipboard.copy"), std::string::npos) << read;
    auto newTab = elementNumber(read, "Button \"New tab");
    ASSERT_TRUE(newTab) << read;
    EXPECT_EQ(read.find("disabled"), std::string::npos) << read;

    // Every element shown lies inside the window.
    Json state = helper->result("get_window_state", {{"pid", pid}, {"structured", true}});
    ASSERT_TRUE(state.is_object());
    int width = state["size"][0], height = state["size"][1];
    for (const auto& item : state["items"]) {
        if (!item.contains("frame")) continue;
        const Json& frame = item["frame"];
        EXPECT_GE(frame[0].get<int>() + frame[2].get<int>(), 0) << item.dump();
        EXPECT_LE(frame[0].get<int>(), width) << item.dump();
        EXPECT_LE(frame[1].get<int>(), height) << item.dump();
    }

    EXPECT_EQ(helper->result("type_text", {{"pid", pid}, {"element", area}, {"text", "H\u00e9llo \U0001F600"}})["ok"], true);
    EXPECT_TRUE(waitFor([&] { return value(pid, area) == "H\u00e9llo \U0001F600"; }, 5))
        << value(pid, area).value_or("(none)");
    // GTK 4.8 places the caret but selects no range through accessibility: by keys.
    EXPECT_EQ(helper->result("select_text", {{"pid", pid}, {"element", area}, {"text", "\u00e9llo"}}), Json({{"ok", true}}));
    EXPECT_EQ(helper->result("type_text", {{"pid", pid}, {"element", area}, {"text", "ey"}})["ok"], true);
    const std::string expected = "Hey \U0001F600";
    EXPECT_TRUE(waitFor([&] { return value(pid, area) == expected; }, 5)) << value(pid, area).value_or("(none)");

    // Its Save As dialog is a top-level of a generic role, and its pages that
    // are not shown stay VISIBLE: the dialog is listed, read without them,
    // and filled in.
    EXPECT_EQ(helper->result("press_key", {{"pid", pid}, {"key", "ctrl+shift+s"}})["ok"], true);
    std::optional<int64_t> dialog;
    ASSERT_TRUE(waitFor([&] { return (dialog = windowTitled(pid, "Save As")).has_value(); }, 10))
        << "the dialog is not listed as a window";
    int64_t name = await(pid, "TextField \"Name:\"", {{"window", *dialog}});
    std::string dialogRead = helper->result("get_window_state", {{"pid", pid}, {"window", *dialog}}).value("tree", "");
    EXPECT_EQ(dialogRead.find("Connect to Server"), std::string::npos) << "a page that is not shown:\n" << dialogRead;
    EXPECT_NE(dialogRead.find("Button \"Save\" (Press)"), std::string::npos) << "the button's label once:\n" << dialogRead;
    std::string path = home_.path() + "/saved by text editor.txt";
    EXPECT_EQ(helper->result("set_value", {{"pid", pid}, {"window", *dialog}, {"element", name}, {"value", path}})["ok"],
              true);
    // Confirmed with the settle, which lists the application's windows while
    // GTK 4.8 tears the dialog down: asked by index then, it ended (2 runs in 5).
    EXPECT_EQ(helper->result("press_key", {{"pid", pid}, {"window", *dialog}, {"key", "return"}})["ok"], true);
    EXPECT_TRUE(waitFor([&] { return fileText(path) == expected + "\n"; }, 10)) << "on disk: " << fileText(path);
    EXPECT_GE(await(pid, "TextArea"), 0) << "the application no longer answers";
}

// Its desktop entry asks the session bus to start it: no process id comes
// back, yet the start is a start, found again by its entry's name.
TEST_F(Corpus, GnomeTextEditorStartsThroughTheSessionBus) {
    if (!installed("gnome-text-editor")) GTEST_SKIP() << "gnome-text-editor is not installed";
    Pid pid = launch("gnome-text-editor");
    ASSERT_GT(pid, 0);
    Json again = helper->result("launch_app", {{"app", "Text Editor"}});
    ASSERT_TRUE(again.is_object());
    EXPECT_EQ(again.value("pid", 0), pid) << again.dump();
    EXPECT_EQ(again["bundleId"], "org.gnome.TextEditor");
}

}  // namespace
}  // namespace brivane::linux_test
