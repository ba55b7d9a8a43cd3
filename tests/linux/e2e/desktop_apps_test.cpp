// More everyday applications from Debian, each given a job the way an agent
// gets one: started, read, driven through the helper's own actions, and the
// result checked outside the helper. Each test is skipped when its
// application is not installed.
#include "corpus.h"

namespace brivane::linux_test {
namespace {

// A terminal's screen is one text element; a command typed into it runs in
// its shell, and what it prints is read back from that element's value.
TEST_F(Corpus, TerminalRunsACommandTypedIntoIt) {
    if (!installed("xfce4-terminal")) GTEST_SKIP() << "xfce4-terminal is not installed";
    Pid pid = launch("Terminal");  // by its entry's generic name
    ASSERT_GT(pid, 0);
    int64_t screen = await(pid, "Unknown \"Terminal\" focused");
    ASSERT_GE(screen, 0);

    std::string path = home_.path() + "/answer.txt";
    std::string command = "echo brivane-$((6*7)) > '" + path + "'; cat '" + path + "'\n";
    EXPECT_EQ(helper->result("type_text", {{"pid", pid}, {"text", command}})["ok"], true);
    EXPECT_TRUE(waitFor([&] { return fileText(path) == "brivane-42\n"; }, 10)) << "on disk: " << fileText(path);
    // The command's output, on a line of its own below the command typed.
    EXPECT_TRUE(waitFor([&] { return value(pid, screen).value_or("").find("\nbrivane-42") != std::string::npos; }, 5))
        << value(pid, screen).value_or("(none)");
    EXPECT_EQ(elementNumber(tree(pid), "Unknown \"Terminal\""), screen) << "the screen kept its number";
}

// A file manager's job: a file selected by a click on its cell's number (a
// cell's own action opens the file, as a double click does, so the click
// goes by the pointer), renamed through the Edit menu, which Thunar fills only
// when it opens, and the new name typed into its dialog.
TEST_F(Corpus, ThunarRenamesAFileThroughItsEditMenu) {
    if (!installed("thunar")) GTEST_SKIP() << "thunar is not installed";
    Folder folder;
    std::ofstream(folder.path() + "/draft.txt") << "brivane\n";
    // Started on the folder: launch_app takes a name and no arguments.
    programs.push_back(std::make_unique<RunningProgram>(std::vector<std::string>{"thunar", folder.path()}));
    Pid pid = programs.back()->pid();
    ASSERT_GT(pid, 0);
    ASSERT_GE(await(pid, "MenuBarItem \"View\""), 0);
    // Its icon view shows no items to accessibility clients; its list view lists them as cells.
    bool listView = false;
    for (const auto& item : helper->result("menu_items", {{"pid", pid}, {"path", {"View"}}}))
        listView = listView || item.value("title", "") == "List View";
    ASSERT_TRUE(listView) << "the View menu, filled when opened, offers its list view";
    EXPECT_EQ(helper->result("menu", {{"pid", pid}, {"path", {"View", "List View"}}})["ok"], true);
    int64_t file = await(pid, "Cell \"draft.txt\"");
    ASSERT_GE(file, 0);

    std::string text = tree(pid);
    size_t at = text.find("Cell \"draft.txt\"");
    ASSERT_NE(at, std::string::npos) << text;
    std::string line = text.substr(at, text.find('\n', at) - at);
    EXPECT_NE(line.find(", Open)"), std::string::npos) << "the cell's own action is named for what it does: " << line;
    Json clicked = helper->result("click", {{"pid", pid}, {"element", file}});
    EXPECT_EQ(clicked["via"], "pointer") << clicked.dump();
    std::optional<bool> renameEnabled;
    for (const auto& item : helper->result("menu_items", {{"pid", pid}, {"path", {"Edit"}}}))
        if (item.value("title", "") == "Rename...") renameEnabled = item.value("enabled", false);
    EXPECT_EQ(renameEnabled, true) << "a file is selected";
    EXPECT_EQ(helper->result("menu", {{"pid", pid}, {"path", {"Edit", "Rename..."}}})["ok"], true);

    std::optional<int64_t> dialog;
    ASSERT_TRUE(waitFor([&] { return (dialog = windowTitled(pid, "Rename \"draft.txt\"")).has_value(); }, 10))
        << helper->result("list_apps").dump();
    int64_t name = await(pid, "TextField = \"draft.txt\" focused", {{"window", *dialog}});
    ASSERT_GE(name, 0);
    // Thunar selects the name without its extension: the whole name is replaced.
    EXPECT_EQ(helper->result("press_key", {{"pid", pid}, {"window", *dialog}, {"key", "ctrl+a"}})["ok"], true);
    EXPECT_EQ(helper->result("type_text", {{"pid", pid}, {"window", *dialog}, {"element", name}, {"text", "final copy.txt\n"}})["ok"],
              true);
    EXPECT_TRUE(waitFor([&] { return fs::exists(folder.path() + "/final copy.txt"); }, 10));
    EXPECT_FALSE(fs::exists(folder.path() + "/draft.txt"));
    EXPECT_EQ(fileText(folder.path() + "/final copy.txt"), "brivane\n");
    EXPECT_GE(await(pid, "Cell \"final copy.txt\""), 0) << "the list shows the new name";
}

// The word processor's job: text typed in bold, chosen from a menu three
// levels deep, and saved through its Save dialog; the file is read back
// outside the helper.
TEST_F(Corpus, WriterTypesInBoldAndSavesThroughItsDialog) {
    if (!installed("lowriter")) GTEST_SKIP() << "LibreOffice Writer is not installed";
    Pid pid = launch("LibreOffice Writer");
    ASSERT_GT(pid, 0);
    closeTipOfTheDay(pid);
    int64_t page = await(pid, "TextArea focused");
    ASSERT_GE(page, 0);
    EXPECT_EQ(helper->result("menu", {{"pid", pid}, {"path", {"Format", "Text", "Bold"}}})["ok"], true);
    EXPECT_EQ(helper->result("type_text", {{"pid", pid}, {"element", page}, {"text", "Brivane wrote this"}})["ok"], true);
    EXPECT_TRUE(waitFor([&] { return value(pid, page) == "Brivane wrote this"; }, 5)) << value(pid, page).value_or("(none)");
    EXPECT_GE(await(pid, "CheckBox \"Bold\" = \"1\""), 0) << "the toolbar shows the bold text";

    EXPECT_EQ(helper->result("menu", {{"pid", pid}, {"path", {"File", "Save As..."}}})["ok"], true);
    std::optional<int64_t> dialog;
    ASSERT_TRUE(waitFor([&] { return (dialog = windowTitled(pid, "Save")).has_value(); }, 10))
        << helper->result("list_apps").dump();
    int64_t name = await(pid, "TextField \"Name:\" = \"Untitled 1\"", {{"window", *dialog}});  // named by its label
    ASSERT_GE(name, 0);
    EXPECT_GE(await(pid, "PopUpButton \"ODF Text Document (.odt)\"", {{"window", *dialog}}), 0) << "saved in its own format";
    std::string path = home_.path() + "/written by writer.odt";
    EXPECT_EQ(helper->result("set_value", {{"pid", pid}, {"window", *dialog}, {"element", name}, {"value", path}})["ok"],
              true);
    EXPECT_EQ(helper->result("press_key", {{"pid", pid}, {"window", *dialog}, {"key", "return"}})["ok"], true);
    ASSERT_TRUE(waitFor([&] { return fs::exists(path) && fs::file_size(path) > 0; }, 15)) << "nothing saved at " << path;
    EXPECT_TRUE(waitFor([&] { return windowTitled(pid, "written by writer.odt").has_value(); }, 10))
        << helper->result("list_apps").dump();

    // The document itself: its text, in a style that sets bold.
    std::string content;
    waitFor([&] {
        content = output("/usr/bin/python3 -c 'import sys, zipfile; "
                         "sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read(\"content.xml\").decode())' '" +
                         path + "' 2>/dev/null");
        return content.find("Brivane wrote this") != std::string::npos;
    }, 5);
    EXPECT_NE(content.find("Brivane wrote this"), std::string::npos) << content;
    EXPECT_NE(content.find("fo:font-weight=\"bold\""), std::string::npos) << content;
}

// The image editor's job (GTK 2, reachable only through the bridge module
// that the launch gives it): a new image from File > New, its width set in
// the dialog's spin button, and the dialog confirmed; the window manager's
// title of the image window shows the size.
TEST_F(Corpus, GimpCreatesAnImageOfTheSizeSetInItsDialog) {
    if (!installed("gimp")) GTEST_SKIP() << "GIMP is not installed";
    Pid pid = launch("GIMP");
    ASSERT_GT(pid, 0);
    // Its splash window comes first; the main window follows once the plug-ins are read.
    ASSERT_TRUE(waitFor([&] { return windowTitled(pid, "GNU Image Manipulation Program").has_value(); }, 90))
        << helper->result("list_apps").dump();
    ASSERT_GE(await(pid, "MenuBarItem \"File\""), 0);
    EXPECT_EQ(helper->result("menu", {{"pid", pid}, {"path", {"File", "New..."}}})["ok"], true);
    std::optional<int64_t> dialog;
    ASSERT_TRUE(waitFor([&] { return (dialog = windowTitled(pid, "Create a New Image")).has_value(); }, 15))
        << helper->result("list_apps").dump();
    int64_t width = await(pid, "Incrementor \"Width:\" = \"", {{"window", *dialog}});  // named by the label at its left
    ASSERT_GE(width, 0);
    Json set = helper->result("set_value", {{"pid", pid}, {"window", *dialog}, {"element", width}, {"value", "640"}});
    EXPECT_EQ(set["ok"], true) << set.dump();
    EXPECT_EQ(value(pid, width, *dialog), "640");
    int64_t ok = await(pid, "Button \"OK\"", {{"window", *dialog}});
    EXPECT_EQ(helper->result("click", {{"pid", pid}, {"window", *dialog}, {"element", ok}})["ok"], true);
    EXPECT_TRUE(waitFor([&] { return managedWindowTitles().find(" 640x1080 ") != std::string::npos; }, 15))
        << managedWindowTitles();
}


// The media player's job: a dialog opened from its menu, and closed with a
// pointer click at the centre of its Cancel button as the read reports it
// (Qt measures its frames inside the window manager's decorations). VLC
// refuses to run as root: the test runs on an ordinary user's desktop.
TEST_F(Corpus, VlcOpensADialogAndCancelsIt) {
    if (!installed("vlc")) GTEST_SKIP() << "VLC is not installed";
    if (geteuid() == 0) GTEST_SKIP() << "VLC does not run as root; an ordinary user's desktop runs this test";
    // Its first start asks about network access in a dialog of its own.
    fs::create_directories(home_.path() + "/XDG_CONFIG_HOME/vlc");
    std::ofstream(home_.path() + "/XDG_CONFIG_HOME/vlc/vlcrc") << "[qt]\nqt-privacy-ask=0\n";
    Pid pid = launch("VLC media player");
    ASSERT_GT(pid, 0);
    ASSERT_GE(await(pid, "MenuBarItem \"Media\""), 0);
    EXPECT_EQ(helper->result("menu", {{"pid", pid}, {"path", {"Media", "Open File..."}}})["ok"], true);
    const std::string title = "Select one or more files to open";
    std::optional<int64_t> dialog;
    ASSERT_TRUE(waitFor([&] { return (dialog = windowTitled(pid, title)).has_value(); }, 10))
        << helper->result("list_apps").dump();
    EXPECT_NE(managedWindowTitles().find(title), std::string::npos) << managedWindowTitles();
    EXPECT_GE(await(pid, "TextField \"File name:\" focused", {{"window", *dialog}}), 0);

    Json state = helper->result("get_window_state", {{"pid", pid}, {"window", *dialog}, {"structured", true}});
    auto cancel = findItem(state.value("items", Json::array()), "Button", "Cancel");
    ASSERT_TRUE(cancel && cancel->contains("frame")) << state.dump();
    const Json& frame = (*cancel)["frame"];
    Json clicked = helper->result("click", {{"pid", pid},
                                            {"window", *dialog},
                                            {"x", frame[0].get<double>() + frame[2].get<double>() / 2},
                                            {"y", frame[1].get<double>() + frame[3].get<double>() / 2}});
    EXPECT_EQ(clicked["ok"], true) << clicked.dump();
    EXPECT_TRUE(waitFor([&] { return managedWindowTitles().find(title) == std::string::npos; }, 10))
        << "the dialog is still open: " << managedWindowTitles();
    EXPECT_TRUE(waitFor([&] { return !windowTitled(pid, title); }, 5)) << helper->result("list_apps").dump();
    EXPECT_GE(await(pid, "MenuBarItem \"Media\""), 0) << "the player's own window is still there";
}

}  // namespace
}  // namespace brivane::linux_test
