// Reading windows whose containers build their children on demand: only
// what is on screen is asked for, and the application keeps answering.
#include <signal.h>

#include <fstream>
#include <sstream>

#include "desktop_helper.h"

namespace brivane::linux_test {
namespace {

using DesktopHelperBounded = DesktopHelperTest;

// Resident memory of a process in MB, from /proc.
long residentMb(Pid pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6)) / 1024;
    return -1;
}

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Re-sorted by a click on a header, the view shows other rows in the same
// places and GTK drops the cells it had built: a session that read the grid
// before reads as many cells as before, the new rows' (the second observer
// then compares them with a fresh helper's).
TEST_F(DesktopHelperBounded, AReSortedTableReadsWhole) {
    RunningProgram* grid = start("grid");
    ASSERT_TRUE(grid);
    const Pid pid = grid->pid();
    std::string before = tree(pid);
    tree(pid);
    const int cells = count(before, "Cell \"");
    auto header = elementNumber(before, "Cell \"Name\"");
    ASSERT_TRUE(header) << before;
    for (const char* order : {"Row 100", "Row 99999"}) {  // by name ascending (1, 10, 100...), then descending
        SCOPED_TRACE(order);
        EXPECT_EQ(helper->result("click", {{"pid", pid}, {"element", *header}})["ok"], true);
        std::string after;
        EXPECT_TRUE(waitFor([&] { return elementNumber(after = tree(pid), std::string("Cell \"") + order + "\"").has_value(); }, 10))
            << after;
        EXPECT_GE(count(after, "Cell \""), cells - 3) << "before:\n" << before << "\nafter:\n" << after;
    }
}

// The grid (tests/linux/apps/grid.c) holds 200,000 rows of three cells: a
// read lists the rows in view with their texts, leaves empty cells out, and
// follows the view as it scrolls; the number of a cell read twice stays.
TEST_F(DesktopHelperBounded, ManagedTableReadsWhatIsOnScreen) {
    RunningProgram* grid = start("grid");
    ASSERT_TRUE(grid);
    const Pid pid = grid->pid();
    const long before = residentMb(pid);

    std::string text = tree(pid);
    auto first = elementNumber(text, "Cell \"Row 1\"");
    EXPECT_TRUE(first) << text;
    EXPECT_TRUE(elementNumber(text, "Cell \"Value 7\"")) << text;
    EXPECT_FALSE(elementNumber(text, "Cell \"Row 500\"")) << "a row far out of view is listed";
    const int cells = count(text, "Cell \"");
    EXPECT_GT(cells, 10) << text;
    EXPECT_LT(cells, 300) << "more cells than a window of this size shows";
    // The column headers name what the cells hold, above the rows, wherever the view stands.
    for (const char* header : {"Cell \"Name\"", "Cell \"Amount\"", "Cell \"Note\""}) {
        auto number = elementNumber(text, header);
        EXPECT_TRUE(number && first && *number < *first) << header << " before the first row in\n" << text;
    }
    // Row 3's amount is empty: nothing to read, and nothing listed for it.
    EXPECT_EQ(count(text, "Cell \"\""), 0) << text;
    EXPECT_EQ(elementNumber(tree(pid), "Cell \"Row 1\""), first) << "a cell read again keeps its number";

    // Far down the list, by keys; the read follows the view.
    Json moved = helper->result("press_key", {{"pid", pid}, {"key", "ctrl+end"}});
    EXPECT_EQ(moved["ok"], true) << moved.dump();
    EXPECT_TRUE(waitFor([&] { return tree(pid).find("Cell \"Row 200000\"") != std::string::npos; }, 10))
        << tree(pid);
    text = tree(pid);
    EXPECT_FALSE(elementNumber(text, "Cell \"Row 1\"")) << "the first row is out of view";
    EXPECT_TRUE(elementNumber(text, "Cell \"Amount\"")) << "the headers stay in view\n" << text;

    // Nothing built for the rows in between: the application still answers,
    // and its memory did not grow by the 600,000 cells a whole listing builds
    // (each about a kilobyte in GTK).
    const long after = residentMb(pid);
    EXPECT_LT(after - before, 100) << before << " MB before the reads, " << after << " MB after";
    EXPECT_TRUE(helper->result("list_apps").is_array());
}

// The lines of a read without their numbers, which differ between sessions.
std::vector<std::string> unnumbered(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        auto close = line.find("] ");
        lines.push_back(close == std::string::npos ? line : line.substr(close + 2));
    }
    return lines;
}

// The drift window (tests/linux/apps/drift.c) changes on its own: states,
// focus, a name, and a child GTK does not announce. A session that read it
// before reads what a fresh session reads.
TEST_F(DesktopHelperBounded, LongSessionReadsWhatAFreshOneReads) {
    RunningProgram* drift = start("drift");
    ASSERT_TRUE(drift);
    const Pid pid = drift->pid();
    std::string before = tree(pid);
    ASSERT_TRUE(elementNumber(before, "Button \"Back\" disabled")) << before;

    kill(pid, SIGUSR1);
    CtlSession fresh;
    ASSERT_TRUE(fresh.started());
    std::string seen, expected;
    EXPECT_TRUE(waitFor(
        [&] {
            expected = fresh.result("get_window_state", {{"pid", pid}}).value("tree", "");
            seen = tree(pid);
            return expected.find("Arrived") != std::string::npos && unnumbered(seen) == unnumbered(expected);
        },
        5))
        << "long-lived session:\n" << seen << "\nfresh session:\n" << expected;
    for (const char* line : {"Button \"Back\" (Press)", "TextField \"Second\" focused", "Button \"Renamed\" (Press)",
                             "CheckBox \"Option\" = \"1\"", "StaticText = \"Arrived\""})
        EXPECT_TRUE(elementNumber(seen, line)) << line << " in\n" << seen;
}

}  // namespace
}  // namespace brivane::linux_test
