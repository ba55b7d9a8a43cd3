// GTK 4 applications from Debian as an agent drives them: GTK 4 marks
// nothing below a window SHOWING, so what is shown is found by VISIBLE.
#include "corpus.h"

namespace brivane::linux_test {
namespace {

// A press on a calculator's key changes only its display, which holds the
// keyboard focus: each answer says the window changed, the focused display
// reads the keys pressed, and "=" shows the product.
TEST_F(Corpus, CalculatorKeysPressedByNumberChangeItsDisplay) {
    if (!installed("gnome-calculator")) GTEST_SKIP() << "gnome-calculator is not installed";
    Pid pid = launch("gnome-calculator");
    ASSERT_GT(pid, 0);
    std::vector<int64_t> keys;
    for (const char* key : {"Button \"1\"", "Button \"2\"", "Button \"×\"", "Button \"3\"", "Button \"=\""}) {
        keys.push_back(await(pid, key));
        ASSERT_GE(keys.back(), 0) << key;
    }
    for (size_t at = 0; at + 1 < keys.size(); ++at) {
        Json pressed = helper->result("click", {{"pid", pid}, {"element", keys[at]}});
        EXPECT_EQ(pressed.value("ok", false), true) << pressed.dump();
        EXPECT_EQ(pressed.value("changed", false), true) << "key " << at << ": " << pressed.dump();
    }
    Json focused = helper->result("find_elements", {{"pid", pid}, {"states", {"focused"}}});
    ASSERT_EQ(focused.value("count", 0), 1) << focused.dump();
    EXPECT_NE(focused["matches"][0].value("line", "").find("= \"12×3\""), std::string::npos) << focused.dump();

    Json equals = helper->result("click", {{"pid", pid}, {"element", keys.back()}});
    EXPECT_EQ(equals.value("changed", false), true) << equals.dump();
    EXPECT_GE(await(pid, "StaticText \"36\""), 0);
}

}  // namespace
}  // namespace brivane::linux_test
