// The token exists only in the helper's memory: after a whole session of good
// and bad requests it appears in no reply, no output stream and no file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/helper_process.h"

using namespace brivane::test;
namespace fs = std::filesystem;

TEST(TokenSecrecy, NoReplyStreamOrFileEverHoldsTheToken) {
    HelperProcess helper;
    const std::string token = helper.token();
    ASSERT_GE(token.size(), 32u);
    EXPECT_FALSE(fs::exists(helper.tokenFile())) << "the token file must be deleted at start-up";

    std::string replies;
    auto keep = [&](const Json& reply) { replies += reply.dump() + "\n"; };
    keep(helper.call("status"));
    keep(helper.call("no_such_method", {{"token", token}}));
    keep(helper.call("get_window_state", {{"pid", 500}, {"diff", true}}));
    keep(helper.call("type_text", {{"pid", 500}, {"text", "not the secret"}}));
    keep(helper.call("launch_app", {{"app", "Nothing Like This"}}));
    keep(helper.call("click", {{"pid", 500}, {"element", 99999}}));
    // A later object that carries a token member: the member is ignored.
    ASSERT_TRUE(helper.send("{\"id\":9,\"token\":\"wrong\",\"method\":\"status\"}\n"));
    if (auto line = helper.readLine()) replies += *line + "\n";
    ASSERT_TRUE(helper.send(std::string(1 << 16, 'x') + "\n"));
    if (auto line = helper.readLine(2s)) replies += *line + "\n";

    helper.closeConnection();
    EXPECT_EQ(helper.waitExit(), 0);

    EXPECT_EQ(replies.find(token), std::string::npos) << "a reply holds the token";
    EXPECT_EQ(helper.stdoutText(), "");
    EXPECT_EQ(helper.stderrText().find(token), std::string::npos);
    for (auto& entry : fs::recursive_directory_iterator(helper.folder())) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        EXPECT_EQ(content.str().find(token), std::string::npos) << entry.path();
    }
}
