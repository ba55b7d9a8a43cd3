#include <gtest/gtest.h>

#include "window/changes.h"

using namespace brivane;

namespace {

// The default text must stay the one withChanges uses for unaltered lines, or every element would
// count as changed.
std::string line(int64_t number, const std::string& text = "Button") {
    return "[" + std::to_string(number) + "] " + text;
}

// A registry that last showed elements 0..shown-1.
window::WindowRegistry shown(int64_t count) {
    window::WindowRegistry known;
    for (int64_t n = 0; n < count; ++n) {
        known.shownOrder.push_back(n);
        known.shownLines[n] = line(n);
    }
    return known;
}

// The order may name a number that has no entry in the lines; the report then shows the bare
// number.
struct Read {
    std::unordered_map<int64_t, std::string> lines;
    std::vector<int64_t> order;
};

// The same elements with the first `changes` lines altered.
Read withChanges(int64_t count, int64_t changes) {
    Read read;
    for (int64_t n = 0; n < count; ++n) {
        read.order.push_back(n);
        read.lines[n] = line(n, n < changes ? "Button focused" : "Button");
    }
    return read;
}

}  // namespace

TEST(TreeChanges, NothingToCompareOrTruncated) {
    auto fresh = withChanges(5, 1);
    EXPECT_EQ(window::treeChanges(window::WindowRegistry{}, fresh.lines, fresh.order, false), std::nullopt);
    EXPECT_EQ(window::treeChanges(shown(5), fresh.lines, fresh.order, true), std::nullopt);
}

TEST(TreeChanges, SizeRule) {
    struct Case {
        int64_t elements, changes;
        bool report;
    };
    const std::vector<Case> cases = {
        {60, 40, true}, {60, 41, false}, {79, 40, true}, {79, 41, false}, {80, 40, true},
        {80, 41, false}, {81, 40, true}, {81, 41, false}, {200, 100, true}, {200, 101, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.elements) + " elements, " + std::to_string(c.changes) + " changes");
        auto read = withChanges(c.elements, c.changes);
        auto report = window::treeChanges(shown(c.elements), read.lines, read.order, false);
        EXPECT_EQ(report.has_value(), c.report);
    }
}

TEST(TreeChanges, ReportListsAddedChangedThenRemoved) {
    window::WindowRegistry known;
    known.shownOrder = {0, 2, 5, 9};
    known.shownLines = {{0, "[0] Window \"W\""}, {2, "[2] TextField \"Search\""}, {5, "[5] StaticText = \"No results\""}};
    std::unordered_map<int64_t, std::string> lines = {{0, "[0] Window \"W\""}, {2, "[2] TextField \"Search\" = \"cats\" focused"},
                                            {7, "[7] Button \"Clear\" (Press)"}};
    std::vector<int64_t> order = {0, 7, 2, 8};  // 8 has no line, 9 had none
    EXPECT_EQ(window::treeChanges(known, lines, order, false),
              "Changes since the last read (other elements and their numbers are unchanged):\n"
              "+ [7] Button \"Clear\" (Press)\n"
              "+ [8]\n"
              "~ [2] TextField \"Search\" = \"cats\" focused\n"
              "- [5] StaticText = \"No results\"\n"
              "- [9]");
}

TEST(TreeChanges, MovesAndDepthChangesAreNoChange) {
    auto known = shown(37);
    auto read = withChanges(37, 0);
    std::reverse(read.order.begin(), read.order.end());
    EXPECT_EQ(window::treeChanges(known, read.lines, read.order, false), "No changes since the last read (37 elements, same numbers).");
}
