// Reply bytes held fixed: a list of requests against a small desktop whose
// texts need escaping (quotes, backslashes, control characters, text beyond
// ASCII), answered through a session and compared with the stored reply
// lines, byte for byte. A change in how replies are built or written that
// moves any byte shows here. After a deliberate change of replies, rewrite the
// stored file with BRIVANE_WRITE_GOLDEN=1 and review its diff.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "service/session.h"
#include "support/running_desktop.h"

namespace brivane {
namespace {

std::string readText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

TEST(GoldenReplies, ReadsAndAnActionAnswerTheStoredBytes) {
    const std::string folder = BRIVANE_FIXTURES_DIR;
    test::RunningDesktop running(readText(folder + "/read-golden.json"));
    std::string replies;
    service::Session session(running.context, "t", [&](const std::string& line) { replies += line; });
    session.receive("{\"token\":\"t\"}\n");
    ASSERT_EQ(session.state(), service::Session::State::authenticated);
    replies.clear();
    const auto requests = splitLines(readText(folder + "/read-golden.requests"));
    ASSERT_FALSE(requests.empty());
    for (const auto& request : requests) session.receive(request + "\n");

    const std::string storedPath = folder + "/read-golden.replies";
    if (std::getenv("BRIVANE_WRITE_GOLDEN")) {
        std::ofstream(storedPath, std::ios::binary) << replies;
        GTEST_SKIP() << "wrote " << storedPath;
    }
    const auto got = splitLines(replies), stored = splitLines(readText(storedPath));
    ASSERT_EQ(got.size(), requests.size()) << "one reply line per request";
    ASSERT_EQ(stored.size(), requests.size()) << storedPath << " does not match the request list";
    for (size_t i = 0; i < requests.size(); ++i) EXPECT_EQ(got[i], stored[i]) << "request: " << requests[i];
}

}  // namespace
}  // namespace brivane
