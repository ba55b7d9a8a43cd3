// A window read with a screenshot through the real executable.
#include <gtest/gtest.h>

#include "support/helper_process.h"

namespace brivane::test {
namespace {

TEST(HelperWindowState, ReadsTheDemoSettingsWindowWithAScreenshot) {
    HelperProcess helper;
    Json result = helper.result("get_window_state", {{"pid", 760}, {"screenshot", true}, {"max_edge", 640}});
    EXPECT_EQ(result["title"], "General");
    EXPECT_EQ(result["size"], Json::array({640, 480}));
    // Searching backwards from position 0 can match at the very start and nowhere else, so this is
    // a prefix test: the window's own line is pinned while the rest of the tree may vary.
    EXPECT_EQ(result["tree"].get<std::string>().rfind("[0] Window \"General\" (Raise)", 0), 0u) << result["tree"];
    auto& shot = result["screenshot"];
    EXPECT_EQ(shot["mediaType"], "image/jpeg");
    EXPECT_EQ(shot["width"], 640);
    EXPECT_EQ(shot["height"], 480);
    EXPECT_EQ(shot["data"].get<std::string>().rfind("/9j/", 0), 0u) << "Base64 of a JPEG start-of-image marker";

    // The same helper must serve both reads, because this one is answered against the first; no
    // action ran in between, so the difference is empty.
    Json again = helper.result("get_window_state", {{"pid", 760}, {"diff", true}});
    EXPECT_EQ(again["diff"], true);
    EXPECT_EQ(again["tree"].get<std::string>().rfind("No changes since the last read (", 0), 0u) << again["tree"];
}

}  // namespace
}  // namespace brivane::test
