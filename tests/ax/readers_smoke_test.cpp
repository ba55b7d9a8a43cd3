/*
 * Checks that the built-in demo desktop gives process 500 one window with a title the readers can
 * fetch.
 */
#include <gtest/gtest.h>

#include "ax/readers.h"
#include "platform/sim/desktop.h"

using namespace brivane;

TEST(SimDesktopSmoke, DemoDesktopHasWindows) {
    auto desktop = platform::sim::Desktop::demo();
    auto list = ax::windows(*desktop, 500);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(ax::text(*desktop, list[0], "AXTitle"), "New note");
}
