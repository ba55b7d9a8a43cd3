// One action through the real executable: typing into a field by its number,
// then reading the window to see the change.
#include <gtest/gtest.h>

#include "support/helper_process.h"

namespace brivane::test {
namespace {

TEST(HelperInput, TypesIntoAFieldAndClicksOverTheSocket) {
    HelperOptions options;
    options.fixtureFile = fixturePath("input-form.json");
    HelperProcess helper(options);

    std::string tree = helper.result("get_window_state", {{"pid", 700}})["tree"];
    ASSERT_NE(tree.find("[1] TextField \"Name\""), std::string::npos) << tree;

    Json typed = helper.result("type_text", {{"pid", 700}, {"element", 1}, {"text", "Ada"}});
    EXPECT_EQ(typed["via"], "accessibility") << typed.dump();
    EXPECT_EQ(typed["ok"], true);

    Json wrong = helper.call("click", {{"pid", 700}, {"x", 900.5}, {"y", -3}});
    EXPECT_EQ(wrong["error"]["message"], "point (900, -3) is outside the window (800×600)") << wrong.dump();

    Json changes = helper.result("get_window_state", {{"pid", 700}});
    EXPECT_NE(changes.dump().find("Ada"), std::string::npos) << changes.dump();
}

}  // namespace
}  // namespace brivane::test
