// A session that has read a window before reads what a fresh session reads
// after the application changed: libatspi's copies of states and names are
// not trusted. Thunar enables "Back" after a folder change without telling
// the copy.
#include <sstream>

#include "corpus.h"

namespace brivane::linux_test {
namespace {

// The lines of a read without their numbers (they differ between sessions)
// and without scroll positions (a list still settling moves them).
std::vector<std::string> comparable(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        auto close = line.find("] ");
        std::string rest = close == std::string::npos ? line : line.substr(close + 2);
        if (rest.rfind("ScrollBar", 0) != 0) lines.push_back(rest);
    }
    return lines;
}

TEST_F(Corpus, ThunarLongSessionReadsWhatAFreshOneReads) {
    if (!installed("thunar")) GTEST_SKIP() << "Thunar is not installed";
    fs::create_directories(home_.path() + "/inner");
    RunningProgram thunar({"thunar", home_.path()});
    ASSERT_TRUE(thunar.firstWindow()) << "Thunar showed no window";
    const Pid pid = thunar.pid();
    ASSERT_GE(await(pid, "Button \"Back\" disabled"), 0);

    // Into the inner folder by its path, as a person types it.
    EXPECT_EQ(helper->result("press_key", {{"pid", pid}, {"key", "ctrl+l"}})["ok"], true);
    EXPECT_EQ(helper->result("type_text", {{"pid", pid}, {"text", home_.path() + "/inner\n"}})["ok"], true);
    CtlSession fresh;
    ASSERT_TRUE(fresh.started());
    std::string seen, expected;
    EXPECT_TRUE(waitFor(
        [&] {
            seen = tree(pid);
            expected = fresh.result("get_window_state", {{"pid", pid}}).value("tree", "");
            return elementNumber(seen, "Button \"Back\" (Press)") && comparable(seen) == comparable(expected);
        },
        10))
        << "long-lived session:\n" << seen << "\nfresh session:\n" << expected;
}

}  // namespace
}  // namespace brivane::linux_test
