// The wire protocol of a running helper: handshake, framing, replies.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "support/helper_process.h"
#include "platform/helper_identity.h"

namespace brivane::test {
namespace {

namespace fs = std::filesystem;

// Exchanges newline-ended JSON lines with a running helper and checks both the replies and the
// silences. Handshake tests switch off automatic authentication and send the token line
// themselves, while the others start from a connection that is already authenticated. Replies come
// back in request order on one connection, so a test proves that a line was ignored by sending a
// valid request after it and finding that request's id in the next reply. A read without a line
// becomes a null Json, and text that is not JSON becomes a discarded value instead of an
// exception.
Json parse(const std::optional<std::string>& line) {
    return line ? Json::parse(*line, nullptr, false) : Json();
}

// Takes extra by value, so the caller's object is unchanged, and sets the token last, replacing
// one already there. dump escapes line breaks inside strings, so the added newline is the sole one
// and ends the request.
std::string tokenLine(const HelperProcess& helper, Json extra = Json::object()) {
    extra["token"] = helper.token();
    return extra.dump() + "\n";
}

TEST(HelperHandshake, AuthenticationReplyEchoesIdAndSkipsTheMethod) {
    HelperOptions options;
    options.authenticate = false;
    HelperProcess helper(options);
    // The unknown method would produce an error if it were dispatched; comparing the whole reply
    // also rules out additional members.
    helper.send(tokenLine(helper, {{"id", "first"}, {"method", "no_such_method"}}));
    EXPECT_EQ(parse(helper.readLine()),
              Json({{"jsonrpc", "2.0"}, {"id", "first"}, {"result", {{"authenticated", true}, {"version", helperVersion}}}}));
    // Nothing else was written for the first request: the next reply is the next request's.
    EXPECT_EQ(helper.call("status")["result"]["version"], helperVersion);
}

TEST(HelperHandshake, IgnoredLinesBeforeTheToken) {
    HelperOptions options;
    options.authenticate = false;
    HelperProcess helper(options);
    // Blank lines, non-objects, bad JSON and an object with invalid UTF-8 do not count as failed
    // attempts. A valid JSON object without the right token does, as the next test shows.
    helper.send("\n   \n\t\r\n[1,2]\nnot json\n{\"token\": \"\xff\"}\n\"text\"\n42\n");
    helper.send(tokenLine(helper, {{"id", 7}}));
    EXPECT_EQ(parse(helper.readLine())["id"], 7);
}

TEST(HelperHandshake, RefusedTokenClosesTheConnectionAndKeepsTheProcess) {
    struct Case {
        const char* name;
        // PREFIX is replaced in the loop, because the real token is known only once that case's
        // helper exists.
        std::string line;
    };
    const std::vector<Case> cases = {
        {"wrong token", R"({"token": "0123456789012345678901234567890123456789", "method": "status"})"},
        {"no token", R"({"method": "status"})"},
        {"token not a string", R"({"token": 12345678901234567890123456789012})"},
        {"token prefix", "PREFIX"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HelperOptions options;
        options.authenticate = false;
        // A refusal closes the listener for good, so each case needs its own helper.
        HelperProcess helper(options);
        // Sends the first 63 characters of the real token. This is a refusal case only while
        // tokens are longer than 63 characters; otherwise substr would return the whole token.
        std::string line = c.line == "PREFIX" ? Json{{"token", helper.token().substr(0, 63)}}.dump() : c.line;
        helper.send(line + "\n");
        EXPECT_TRUE(helper.connectionClosed());
        // Gives a helper that wrongly exits time to do so; without the pause running() could still
        // be true just after the close.
        std::this_thread::sleep_for(100ms);
        EXPECT_TRUE(helper.running());
        EXPECT_TRUE(fs::exists(helper.socketPath()));
        // The listener is closed: nobody can connect any more.
        EXPECT_FALSE(helper.connect(300ms));
        EXPECT_EQ(helper.stderrText().find(helper.token()), std::string::npos);
    }
}

TEST(HelperProtocol, EchoesTheIdOfEveryType) {
    HelperProcess helper;
    const std::vector<std::pair<std::string, Json>> cases = {
        {R"({"method":"status"})", nullptr},
        {R"({"method":"status","id":null})", nullptr},
        {R"({"method":"status","id":"abc"})", "abc"},
        {R"({"method":"status","id":-3})", -3},
        {R"({"method":"status","id":2.5})", 2.5},
        {R"({"method":"status","id":true})", true},
        {R"({"method":"status","id":{"a":[1,{"b":null}]}})", Json::parse(R"({"a":[1,{"b":null}]})")},
        {R"({"method":"status","id":[]})", Json::array()},
    };
    for (const auto& [line, id] : cases) {
        helper.send(line + "\n");
        Json reply = parse(helper.readLine());
        // For the cases that expect null, a missing reply would match here too, so the two checks
        // below are what prove that an answer came.
        EXPECT_EQ(reply["id"], id) << line;
        EXPECT_EQ(reply["jsonrpc"], "2.0");
        EXPECT_TRUE(reply.contains("result")) << line;
    }
}

TEST(HelperProtocol, FramingSplitsMergesAndToleratesCarriageReturns) {
    HelperProcess helper;
    // Two requests in one write, in order.
    helper.send(R"({"id":1,"method":"status"})" "\n" R"({"id":2,"method":"status"})" "\n");
    EXPECT_EQ(parse(helper.readLine())["id"], 1);
    EXPECT_EQ(parse(helper.readLine())["id"], 2);
    // One request a byte at a time: answered once, after its newline.
    std::string split = R"({"id":3,"method":"status"})";
    for (char c : split) {
        helper.send(std::string(1, c));
        // The pause makes it likely that the helper reads the bytes in separate pieces and has to
        // join them.
        std::this_thread::sleep_for(1ms);
    }
    // The text is already a complete JSON object here, so silence shows that the newline, not the
    // closing brace, ends a request.
    EXPECT_FALSE(helper.readLine(200ms));
    helper.send("\r\n");
    EXPECT_EQ(parse(helper.readLine())["id"], 3);
    // Ignored lines after authentication: no reply, no change.
    helper.send("[{\"id\":9,\"method\":\"status\"}]\nnope\n\n{\"id\":\"bad\xc3\x28\",\"method\":\"status\"}\n");
    helper.send(R"({"id":4,"method":"status"})" "\r\n");
    EXPECT_EQ(parse(helper.readLine())["id"], 4);
}

TEST(HelperProtocol, MethodAndParamsDefaults) {
    HelperProcess helper;
    struct Case {
        std::string line;
        Json error;  // the expected message, or null for a result
    };
    // A missing method and one that is not a string are both reported as an empty name. Names are
    // case-sensitive, so "Status" is unknown, and params that are not an object do not stop status
    // from answering.
    const std::vector<Case> cases = {
        {R"({"id":1})", "unknown method ''"},
        {R"({"id":1,"method":5})", "unknown method ''"},
        {R"({"id":1,"method":"Status"})", "unknown method 'Status'"},
        {R"({"id":1,"method":"status","params":[1,2]})", nullptr},
        {R"({"id":1,"method":"status","params":"x"})", nullptr},
        // A later token member is not looked at.
        {R"({"id":1,"method":"status","token":"wrong"})", nullptr},
    };
    for (const auto& c : cases) {
        helper.send(c.line + "\n");
        Json reply = parse(helper.readLine());
        if (c.error.is_null()) {
            EXPECT_TRUE(reply.contains("result")) << c.line << " -> " << reply.dump();
            EXPECT_FALSE(reply.contains("error"));
        } else {
            // Compares the whole error object, so an added member such as a code would fail as
            // well.
            EXPECT_EQ(reply["error"], Json({{"message", c.error}})) << c.line;
            EXPECT_FALSE(reply.contains("result"));
        }
    }
}

TEST(HelperProtocol, PermissionGateWhileAccessibilityIsMissing) {
    HelperOptions options;
    options.fixtureText = R"({"permissions": {"accessibility": false, "screenRecording": false}})";
    HelperProcess helper(options);
    const std::string gate = "Accessibility permission is not granted to Brivane Computer Helper";
    EXPECT_EQ(helper.call("list_apps")["error"]["message"], gate);
    // The gate comes before the method lookup: an unknown name gets the permission message, not
    // "unknown method". status still answers, so a client can find out what is missing.
    EXPECT_EQ(helper.call("no_such_method")["error"]["message"], gate);
    Json status = helper.result("status");
    EXPECT_EQ(status["accessibility"], false);
    EXPECT_EQ(status["screenRecording"], false);
    EXPECT_EQ(status["pid"], helper.pid());
}

TEST(HelperProtocol, HostileRequestsGetAnswersAndTheConnectionGoesOn) {
    HelperProcess helper;
    // Nested far deeper than any request needs: refused like a line that is not JSON.
    std::string deep = std::string(200000, '[') + std::string(200000, ']');
    helper.send(R"({"method":"status","id":)" + deep + "}\n");
    // A process id beyond 32 bits.
    Json reply = helper.call("get_window_state", {{"pid", 4294967296LL + 412}});
    ASSERT_TRUE(reply.contains("error")) << reply.dump();
    // Cut to 32 bits, 4294967296 + 412 would become 412 and could name another process, so the
    // error has to be about 'pid'.
    EXPECT_NE(reply["error"]["message"].get<std::string>().find("'pid'"), std::string::npos) << reply.dump();
    // 1e300 fits no integer type, so it has to be refused before any conversion.
    reply = helper.call("get_window_state", {{"pid", 1e300}});
    EXPECT_TRUE(reply.contains("error")) << reply.dump();
    EXPECT_EQ(helper.result("status")["version"], helperVersion);
}

TEST(HelperProtocol, ClosingMidLineEndsTheHelper) {
    HelperProcess helper;
    helper.send(R"({"id":1,"method":"sta)");
    helper.closeConnection();
    // Wait first: the socket file and the output are final only after the process has ended.
    EXPECT_EQ(helper.waitExit(), 0);
    EXPECT_FALSE(fs::exists(helper.socketPath()));
    EXPECT_EQ(helper.stdoutText(), "");
}

TEST(HelperProtocol, ClientThatVanishesBeforeItsReplyDoesNotKillTheHelperMidWrite) {
    HelperProcess helper;
    // The replies are deliberately left unread, so the helper may still be writing when the
    // connection closes.
    for (int i = 0; i < 50; ++i) helper.send(R"({"method":"status"})" "\n");
    helper.closeConnection();
    // A write into the closed socket must not raise SIGPIPE (status 141).
    EXPECT_EQ(helper.waitExit(), 0);
}

}  // namespace
}  // namespace brivane::test
