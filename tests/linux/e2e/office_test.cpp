// The office suite, driven through the real helper and client the way an
// agent drives it, and checked outside the helper. Skipped where it is not
// installed.
#include "corpus.h"

namespace brivane::linux_test {
namespace {

// The text of a spreadsheet cell as pyatspi reads it from the sheet's table.
std::string cellOutside(Pid pid, int row, int column) {
    return output("/usr/bin/python3 - " + std::to_string(pid) + " " + std::to_string(row) + " " +
                  std::to_string(column) + R"( 2>/dev/null <<'EOF'
import sys, pyatspi
pid, row, column = map(int, sys.argv[1:])
def table(a, depth=0):
    if a is None or depth > 14: return None
    if a.getRoleName() == 'table': return a
    if a.getState().contains(pyatspi.STATE_MANAGES_DESCENDANTS) or a.getRoleName() == 'menu bar': return None
    for child in a:
        found = table(child, depth + 1)
        if found: return found
for app in pyatspi.Registry.getDesktop(0):
    if app is not None and app.get_process_id() == pid:
        for window in app:
            sheet = table(window)
            if sheet:
                cell = sheet.queryTable().getAccessibleAt(row, column)
                print(cell.queryText().getText(0, -1), end='')
                sys.exit(0)
EOF)");
}

// A sheet reports 2^31 - 1 cells: a read lists the cells in view that hold
// something and the cell under the cursor; a column filled and summed by keys
// reads back its sum, which the sheet itself confirms.
TEST_F(Corpus, CalcFillsAColumnAndReadsItsSum) {
    if (!installed("localc")) GTEST_SKIP() << "LibreOffice Calc is not installed";
    // Calc builds new cell objects for every new client that reads the sheet
    // (about 4.6 MB each, kept): a fresh helper after every step left it not
    // answering for over 10 s in a full run. The end is still compared.
    observer.afterEachAction = false;
    Pid pid = launch("LibreOffice Calc");
    ASSERT_GT(pid, 0);
    closeTipOfTheDay(pid);
    int64_t cursor = await(pid, "Cell \"A1\" focused");
    ASSERT_GE(cursor, 0);
    std::string read = tree(pid);
    EXPECT_EQ(read.find("Cell \"B7\""), std::string::npos) << "an empty cell is listed:\n" << read;

    EXPECT_EQ(helper->result("type_text", {{"pid", pid}, {"text", "5\n7\n11\n=SUM(A1:A3)\n"}})["ok"], true);
    EXPECT_TRUE(waitFor([&] { return tree(pid).find("Cell \"A4\" = \"23\"") != std::string::npos; }, 10))
        << tree(pid);
    EXPECT_EQ(cellOutside(pid, 3, 0), "23");
    // The first cell kept its number from the first read.
    EXPECT_EQ(elementNumber(tree(pid), "Cell \"A1\" = \"5\""), cursor) << tree(pid);
    EXPECT_TRUE(helper->result("list_apps").is_array());
}

}  // namespace
}  // namespace brivane::linux_test
