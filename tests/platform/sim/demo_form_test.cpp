// The demo desktop's sign-up form, filled end to end the way an agent would.
#include <gtest/gtest.h>

#include "input/form_fixture.h"
#include "service/dispatch.h"

namespace brivane {
namespace {

using platform::sim::Desktop;
using testing::valueOf;

TEST(DemoForm, AnAgentCanFillItEndToEnd) {
    auto desktop = Desktop::demo();
    core::Context context(*desktop);
    auto call = [&](const std::string& method, core::Json params) {
        params["pid"] = 700;
        return service::runMethod(context, method, params);
    };
    std::string tree = call("get_window_state", core::Json::object())["tree"];
    ASSERT_NE(tree.find("[2] TextField \"Name\""), std::string::npos) << tree;
    ASSERT_NE(tree.find("[14] Button \"Create account\""), std::string::npos) << tree;

    EXPECT_EQ(call("set_value", {{"element", 2}, {"value", "Ada Lovelace"}})["via"], "accessibility");
    // The line feed confirms the field, which moves the focus on to the password.
    EXPECT_EQ(call("type_text", {{"element", 4}, {"text", "ada@example.com\n"}})["via"], "keyboard");
    EXPECT_EQ(call("type_text", {{"text", "s3cret!"}})["via"], "keyboard");
    EXPECT_EQ(call("click", {{"element", 7}})["via"], "accessibility");
    EXPECT_TRUE(call("drag", {{"from_x", 220}, {"from_y", 206}, {"to_x", 270}, {"to_y", 206}})["ok"]);
    EXPECT_EQ(call("scroll", {{"element", 10}, {"amount", 30}})["via"], "accessibility");
    EXPECT_EQ(call("click", {{"element", 12}})["via"], "accessibility");
    EXPECT_TRUE(call("press_key", {{"key", "return"}})["ok"]);  // the password field has the focus
    EXPECT_EQ(valueOf(*desktop, "signup-status"), "Press Create account to finish");
    EXPECT_EQ(call("click", {{"element", 14}})["via"], "accessibility");
    desktop->clock().sleep(std::chrono::seconds(1));

    EXPECT_EQ(valueOf(*desktop, "signup-name"), "Ada Lovelace");
    EXPECT_EQ(valueOf(*desktop, "signup-email"), "ada@example.com");
    EXPECT_EQ(valueOf(*desktop, "signup-password"), "s3cret!");
    EXPECT_EQ(valueOf(*desktop, "signup-news"), "1.000000");
    EXPECT_EQ(valueOf(*desktop, "signup-volume"), "75.000000");
    EXPECT_NEAR(*desktop->findNode("signup-terms-bar")->attributes["AXValue"].number(), 0.3, 1e-12);
    EXPECT_EQ(valueOf(*desktop, "signup-agree"), "1.000000");
    EXPECT_EQ(valueOf(*desktop, "signup-status"), "Account created");
    tree = call("get_window_state", core::Json::object())["tree"];
    EXPECT_NE(tree.find("Account created"), std::string::npos) << tree;
}

}  // namespace
}  // namespace brivane
