// One connection's exchange without a socket: framing, handshake, bounds.
#include "service/session.h"

#include <gtest/gtest.h>

#include "support/running_desktop.h"

namespace brivane {

using core::Json;
namespace {

// The session and the tests share this value, so a line that carries it is the right handshake.
const std::string token(40, 'k');

struct Exchange : test::RunningDesktop {
    explicit Exchange(const std::string& fixture = "{}", size_t lineLimit = service::maxLineBytes)
        : RunningDesktop(fixture),
          session(context, token, [this](const std::string& line) { lines.push_back(line); }, lineLimit) {}

    Json reply(size_t index) const { return Json::parse(lines.at(index)); }
    void authenticate() {
        session.receive(R"({"token":")" + token + "\"}\n");
        ASSERT_EQ(session.state(), service::Session::State::authenticated);
        lines.clear();
    }

    std::vector<std::string> lines;
    service::Session session;
};

TEST(Session, RefusalStopsAtOnceAndIgnoresTheRest) {
    Exchange exchange;
    auto state = exchange.session.receive("{\"token\":\"nope\"}\n{\"token\":\"" + token + "\"}\n");
    EXPECT_EQ(state, service::Session::State::refused);
    EXPECT_TRUE(exchange.lines.empty());
}

// The line feed inside the id must leave in escaped form, or the reader would see two lines. The
// first raw line feed is therefore also the last byte. The request ends in a carriage return and
// line feed, which is accepted too.
TEST(Session, EveryReplyIsOneLine) {
    Exchange exchange;
    exchange.authenticate();
    exchange.session.receive("{\"method\":\"status\",\"id\":\"a\\nb\"}\r\n");
    ASSERT_EQ(exchange.lines.size(), 1u);
    const std::string& line = exchange.lines[0];
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    EXPECT_EQ(exchange.reply(0)["id"], "a\nb");
}

TEST(Session, ParamsThatAreNotAnObjectReadAsEmpty) {
    Exchange exchange(R"({"permissions": {"accessibility": false, "screenRecording": false}})");
    exchange.authenticate();
    // Inside an array, "accessibility": false would have been ignored anyway;
    // read as an empty object, both defaults ask.
    exchange.session.receive(R"({"id":1,"method":"request_permissions","params":[{"accessibility":false}]})" "\n");
    EXPECT_EQ(exchange.reply(0)["result"], Json({{"accessibility", true}, {"screenRecording", true}}));
    EXPECT_EQ(exchange.desktop->accessibilityPrompts(), 1);
    EXPECT_EQ(exchange.desktop->screenCapturePrompts(), 1);
}

TEST(Session, OversizedLinesAreDroppedAndTheStreamStaysInStep) {
    Exchange exchange("{}", 64);
    exchange.authenticate();
    // The line is 135 bytes long: 33 before the padding, 100 of padding and 2 to close. The second
    // piece brings the total to 90, past the limit of 64, before any line end has arrived.
    std::string big = R"({"id":1,"method":"status","pad":")" + std::string(100, 'x') + "\"}";
    // Arriving in pieces, the held bytes never exceed the bound.
    exchange.session.receive(big.substr(0, 50));
    exchange.session.receive(big.substr(50, 40));
    EXPECT_LE(exchange.session.pending(), 64u);
    // The end of the long line and a whole request share this call, so dropping must stop exactly
    // at the line feed.
    exchange.session.receive(big.substr(90) + "\n" R"({"id":2,"method":"status"})" "\n");
    // In one piece.
    exchange.session.receive(big + "\n");
    ASSERT_EQ(exchange.lines.size(), 3u);
    // The id is null because the dropped line is never parsed, even though its id lay within the
    // first 64 bytes.
    EXPECT_EQ(exchange.reply(0)["id"], nullptr);
    EXPECT_NE(exchange.reply(0)["error"]["message"].get<std::string>().find("longer than 64 bytes"), std::string::npos);
    EXPECT_EQ(exchange.reply(1)["id"], 2);
    EXPECT_TRUE(exchange.reply(1).contains("result"));
    EXPECT_EQ(exchange.reply(2)["id"], nullptr);
}

// However a line arrives, one past the limit costs one error and no memory
// beyond the limit, and the next request is served.
TEST(Session, LinesPastTheLimitAreHeldNoFurtherThanTheLimit) {
    constexpr size_t limit = 64;
    struct Case {
        size_t length, pieceSize;
        bool served;
    };
    const std::vector<Case> cases = {
        {64, 64, true}, {65, 65, false},  {64, 7, true},      {65, 7, false},
        {6400, 1, false}, {6400, 7, false}, {6400, 63, false}, {6400, 1000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " bytes in pieces of " + std::to_string(c.pieceSize));
        Exchange exchange("{}", limit);
        exchange.authenticate();
        std::string line = R"({"id":1,"method":"status","pad":")";
        // Pads the request to exactly the wanted length: for 64 bytes, 33 + 29 + 2. A length under
        // 35 would make the unsigned subtraction wrap around.
        line += std::string(c.length - line.size() - 2, 'x') + "\"}";
        for (size_t at = 0; at < line.size(); at += c.pieceSize) {
            exchange.session.receive(std::string_view(line).substr(at, c.pieceSize));
            // Checked after every piece, since a buffer that grew and was emptied later would go
            // unnoticed at the end.
            ASSERT_LE(exchange.session.held(), limit);
        }
        // The line feed is sent apart and doesn't count toward the limit: 64 bytes are served and
        // 65 are not.
        exchange.session.receive("\n" R"({"id":2,"method":"status"})" "\n");
        ASSERT_EQ(exchange.lines.size(), 2u);
        EXPECT_EQ(exchange.reply(0)["id"], c.served ? Json(1) : Json(nullptr));
        EXPECT_EQ(exchange.reply(0).contains("error"), !c.served);
        EXPECT_EQ(exchange.reply(1)["id"], 2);
        EXPECT_TRUE(exchange.reply(1).contains("result"));
        EXPECT_EQ(exchange.session.held(), 0u) << "nothing is kept once the line has ended";
    }
}

TEST(Session, OversizedLineBeforeTheTokenIsDroppedSilently) {
    Exchange exchange("{}", 64);
    exchange.session.receive(std::string(200, ' ') + "\n");
    EXPECT_TRUE(exchange.lines.empty());
    EXPECT_EQ(exchange.session.state(), service::Session::State::awaitingToken);
    exchange.session.receive(R"({"token":")" + token + "\"}\n");
    EXPECT_EQ(exchange.session.state(), service::Session::State::authenticated);
}

TEST(Session, TokenComparison) {
    struct Case {
        std::string given, expected;
        bool match;
    };
    const std::vector<Case> cases = {
        {"abc", "abc", true},    {"abd", "abc", false}, {"ab", "abc", false},
        {"abcd", "abc", false},  {"", "abc", false},    {"", "", true},
        {"\xc3\xa9", "e\xcc\x81", false},  // same text to a reader, different bytes
    };
    for (const auto& c : cases)
        EXPECT_EQ(service::tokensMatch(c.given, c.expected), c.match) << c.given << " / " << c.expected;
}

TEST(Session, ReplyLineReplacesInvalidUtf8) {
    Json reply{{"jsonrpc", "2.0"}, {"id", 1}, {"result", {{"title", "caf\xe9 \xff"}}}};
    std::string line = service::replyLine(reply);
    ASSERT_EQ(line.back(), '\n');
    Json parsed = Json::parse(line);
    EXPECT_EQ(parsed["result"]["title"], "caf\xEF\xBF\xBD \xEF\xBF\xBD");
    EXPECT_EQ(parsed["id"], 1);
}

TEST(Session, NestingDepth) {
    struct Case {
        std::string text;
        int limit;
        bool deeper;
    };
    const std::vector<Case> cases = {
        {"[[1]]", 2, false},
        {"[[[1]]]", 2, true},
        {R"({"a":{"b":[]}})", 2, true},
        {R"({"a":"[[[[[[{{{{"})", 2, false},     // brackets inside a string
        {R"({"a":"\"[[[[[["})", 1, false},         // an escaped quote does not end the string
        {"]]]]]][[", 2, false},
    };
    for (const auto& c : cases) EXPECT_EQ(service::nestsDeeperThan(c.text, c.limit), c.deeper) << c.text;
}

}  // namespace
}  // namespace brivane
