// Finding, waiting, whole texts and the clipboard on everyday applications
// from Debian, as an agent uses them: no read of a large dialog, no number
// known in advance, and each result checked outside the helper. Each test is
// skipped when its application is not installed.
#include "corpus.h"

namespace brivane::linux_test {
namespace {

// The matches of a find, failing unless there is exactly one.
Json onlyMatch(const Json& found, const std::string& what) {
    if (!found.is_object() || found.value("count", 0) != 1) {
        ADD_FAILURE() << what << " found " << found.dump();
        return Json::object();
    }
    return found["matches"][0];
}

// GTK 3's Save dialog is large; its name field and its Save
// button are found and acted on without reading it, and the numbers the find
// gives are those a read of the dialog gives.
TEST_F(Corpus, MousepadCopiesAndSavesThroughFoundControls) {
    if (!installed("mousepad")) GTEST_SKIP() << "mousepad is not installed";
    Pid pid = launch("Mousepad");
    ASSERT_GT(pid, 0);
    Folder folder;
    const std::string path = folder.path() + "/found.txt";
    const std::string text = "copy this word please";

    EXPECT_EQ(helper->result("type_text", {{"pid", pid}, {"text", text}})["ok"], true);
    Json area = onlyMatch(helper->result("find_elements", {{"pid", pid}, {"role", "TextArea"}}), "the text area");
    ASSERT_TRUE(area.contains("element"));
    EXPECT_EQ(helper->result("select_text", {{"pid", pid}, {"element", area["element"]}, {"text", "word"}})["ok"], true);
    EXPECT_EQ(helper->result("press_key", {{"pid", pid}, {"key", "ctrl+c"}})["ok"], true);
    Json clipboard;
    EXPECT_TRUE(waitFor([&] { return (clipboard = helper->result("get_clipboard", Json::object())).value("text", "") == "word"; }, 5))
        << clipboard.dump();

    EXPECT_EQ(helper->result("menu", {{"pid", pid}, {"path", {"File", "Save As..."}}})["ok"], true);
    Json dialog = helper->result("wait_for", {{"pid", pid}, {"window_title", "save as"}, {"timeout", 10}});
    ASSERT_TRUE(dialog.contains("window")) << dialog.dump();
    const int64_t window = dialog["window"];
    EXPECT_EQ(dialog.value("title", ""), "Save As");

    Json field = onlyMatch(helper->result("find_elements", {{"pid", pid}, {"window", window}, {"role", "TextField"}}),
                           "the name field");
    Json save = onlyMatch(
        helper->result("find_elements", {{"pid", pid}, {"window", window}, {"role", "Button"}, {"text", "save"}}),
        "the Save button");
    ASSERT_TRUE(field.contains("element") && save.contains("element"));
    EXPECT_EQ(save.value("window", -1), window);
    EXPECT_EQ(elementNumber(tree(pid, {{"window", window}}), "Button \"Save\""), save["element"].get<int64_t>())
        << "a read numbers the button as the find did";

    EXPECT_EQ(helper->result("set_value", {{"pid", pid}, {"window", window}, {"element", field["element"]}, {"value", path}})["ok"],
              true);
    EXPECT_EQ(helper->result("click", {{"pid", pid}, {"window", window}, {"element", save["element"]}})["ok"], true);
    Json closed = helper->result("wait_for", {{"pid", pid}, {"window_title", "Save As"}, {"gone", true}, {"timeout", 10}});
    EXPECT_EQ(closed.value("gone", false), true) << closed.dump();
    EXPECT_TRUE(waitFor([&] { return fileText(path) == text || fileText(path) == text + "\n"; }, 10))
        << "on disk: " << fileText(path);
    EXPECT_EQ(helper->result("wait_for", {{"pid", pid}, {"window_title", "found.txt"}, {"timeout", 10}}).value("window", -1), 0);
}

// A terminal's screen is one element whose line keeps the start of its text;
// the newest output, at its end, is read whole with get_text, or in part.
TEST_F(Corpus, TerminalOutputPastTheLineIsReadWhole) {
    if (!installed("xfce4-terminal")) GTEST_SKIP() << "xfce4-terminal is not installed";
    Pid pid = launch("Terminal");
    ASSERT_GT(pid, 0);
    Json screen = onlyMatch(
        helper->result("wait_for", {{"pid", pid}, {"role", "Unknown"}, {"text", "terminal"}, {"states", {"focused"}}}),
        "the screen");
    ASSERT_TRUE(screen.contains("element"));
    const int64_t element = screen["element"];

    // 30 words on one output line of 221 characters, which the command typed does not hold.
    std::string printed;
    for (int i = 1; i <= 30; ++i) printed += "word" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "-";
    printed += "END";
    EXPECT_EQ(helper->result("type_text", {{"pid", pid}, {"text", "for i in $(seq 1 30); do printf 'word%02d-' $i; done; echo END\n"}})["ok"],
              true);
    Json whole;
    EXPECT_TRUE(waitFor([&] {
        whole = helper->result("get_text", {{"pid", pid}, {"element", element}});
        return whole.value("text", "").find("\n" + printed + "\n") != std::string::npos;
    }, 10)) << whole.dump();
    EXPECT_EQ(whole.value("truncated", true), false);
    EXPECT_EQ(whole.value("total", -1), int64_t(whole.value("text", "").size())) << "ASCII: characters are bytes";
    EXPECT_GE(whole.value("caret", -1), 0) << whole.dump();

    // The read's line is cut long before the output line.
    std::string read = tree(pid);
    EXPECT_EQ(read.find(printed), std::string::npos) << read;
    EXPECT_EQ(elementNumber(read, "Unknown \"Terminal\""), element);

    const std::string all = whole.value("text", "");
    const int64_t at = int64_t(all.find(printed)) + int64_t(printed.size()) - 10;
    Json part = helper->result("get_text", {{"pid", pid}, {"element", element}, {"offset", at}, {"length", 10}});
    EXPECT_EQ(part.value("text", ""), "word30-END") << part.dump();
    EXPECT_EQ(part.value("offset", -1), at);
}

}  // namespace
}  // namespace brivane::linux_test
