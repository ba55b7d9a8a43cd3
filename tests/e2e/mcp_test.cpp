// The MCP server against the real helper on the demo desktop: a host's
// messages in, one reply line per request out, the helper ended with the stream.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <set>
#include <sstream>

#include "mcp_catalogue.h"
#include "mcp_server.h"
#include "service/method_names.h"
#include "support/helper_process.h"

namespace brivane::test {
namespace {

struct McpRun {
    // -1 also stands for a server that didn't end within the time limit.
    int status = -1;
    std::vector<Json> replies;
    std::string err;
};

// Runs brivane-mcp on the demo desktop (or the fixture given) with these
// messages as its whole input.
McpRun runMcp(const std::vector<std::string>& messages, const std::vector<std::string>& arguments = {}) {
    client::TempDir folder;
    client::SpawnOptions options;
    options.environment["BRIVANE_PLATFORM"] = "sim";
    options.stdinPath = folder.path() + "/in";
    options.stdoutPath = folder.path() + "/out";
    options.stderrPath = folder.path() + "/err";
    {
        // The inner scope closes the file, and so writes out its buffer, before the server is
        // started with it as input.
        std::ofstream in(options.stdinPath);
        for (const auto& message : messages) in << message << "\n";
    }
    McpRun run;
    std::vector<std::string> command{BRIVANE_MCP_PATH};
    command.insert(command.end(), arguments.begin(), arguments.end());
    pid_t pid = client::spawn(command, options);
    run.status = client::waitExit(pid, 60s).value_or(-1);
    std::ifstream out(options.stdoutPath);
    // Parsing without exceptions turns a broken line into a discarded value. It still counts in
    // replies.size(), but replyTo passes over it because it is not an object.
    for (std::string line; std::getline(out, line);) run.replies.push_back(Json::parse(line, nullptr, false));
    std::ifstream err(options.stderrPath);
    std::stringstream text;
    text << err.rdbuf();
    run.err = text.str();
    return run;
}

std::string request(int id, const std::string& method, const Json& params = Json::object()) {
    return Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}}.dump();
}

// Finds a reply by its id, so tests needn't rely on the order of answers. The pointer leads into
// run.replies and is valid only as long as run is; null means that the request was not answered.
const Json* replyTo(const McpRun& run, int id) {
    for (const auto& reply : run.replies)
        if (reply.is_object() && reply.value("id", Json()) == id) return &reply;
    return nullptr;
}

std::string call(int id, const std::string& tool, const Json& arguments) {
    return request(id, "tools/call", {{"name", tool}, {"arguments", arguments}});
}

// All the text items of a tool result, one after another.
std::string resultText(const Json& reply) {
    std::string all;
    // Items of other types, such as images, are skipped. Each text ends in a newline, so words
    // from two items can't run together.
    for (const auto& item : reply["result"]["content"])
        if (item["type"] == "text") all += item["text"].get<std::string>() + "\n";
    return all;
}

// brivane-mcp with a stand-in helper whose click answers only when the test
// lets it (tests/mcp/held_helper.py), talked to one line at a time.
class HeldSession {
public:
    HeldSession() {
        client::SpawnOptions options;
        options.stderrPath = folder_.path() + "/err";
        auto child = client::spawnConnected({BRIVANE_MCP_PATH, "--helper", BRIVANE_FIXTURES_DIR "/../mcp/held_helper.py"},
                                            options);
        // If the server can't be started, child_ keeps its default state and the tests fail on the
        // missing replies.
        if (child) child_ = std::move(*child);
    }
    ~HeldSession() {
        // Closing the connection ends the server's input, which is its signal to stop. It gets 10
        // seconds before it is killed, so a hanging server can't outlive the test. The check for a
        // positive pid matters because kill with 0 or -1 would reach whole groups of processes.
        child_.connection.close();
        if (child_.pid > 0 && !client::waitExit(child_.pid, 10s)) ::kill(child_.pid, SIGKILL);
    }
    void send(const std::string& line) { child_.connection.send(line + "\n"); }
    // The next message the server writes; null when none comes.
    Json next() {
        std::string line;
        // A timeout and a closed stream both come back as null, which is what ends the loop in
        // rest(). A line that isn't JSON gives a discarded value instead, which is not null.
        if (child_.connection.readLine(line, 30s) != client::LineConnection::Read::line) return Json();
        return Json::parse(line, nullptr, false);
    }
    // Ends the input and returns everything the server still writes.
    std::vector<Json> rest() {
        // Closes only the sending side, so answers still under way can be read. No send may
        // follow.
        child_.connection.endSending();
        std::vector<Json> out;
        for (Json message = next(); !message.is_null(); message = next()) out.push_back(message);
        return out;
    }
    std::string holdFile() const { return folder_.path() + "/release"; }
    // The temporary stream is closed at the end of the statement, so the content is on disk when
    // this returns.
    void release() { std::ofstream(holdFile()) << "go"; }

private:
    // Declared before child_ and so destroyed after it. The destructor has waited for the server
    // by then, and the folder outlasts the process that writes into it.
    client::TempDir folder_;
    client::ConnectedChild child_;
};

TEST(McpServer, NegotiatesAndListsOneToolPerMethod) {
    McpRun run = runMcp({
        request(1, "initialize", {{"protocolVersion", "2025-03-26"}, {"capabilities", Json::object()},
                                  {"clientInfo", {{"name", "test"}, {"version", "1"}}}}),
        R"({"jsonrpc": "2.0", "method": "notifications/initialized"})",
        request(2, "initialize", {{"protocolVersion", "1999-01-01"}}),
        request(3, "ping"),
        request(4, "tools/list"),
    });
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.replies.size(), 4u) << "a notification gets no reply";
    const Json* first = replyTo(run, 1);
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)["result"]["protocolVersion"], "2025-03-26") << "the client's version when supported";
    EXPECT_EQ((*first)["result"]["serverInfo"]["name"], "brivane-mcp");
    EXPECT_TRUE((*first)["result"]["capabilities"].contains("tools"));
    EXPECT_EQ((*replyTo(run, 2))["result"]["protocolVersion"], "2025-06-18") << "else the newest";
    EXPECT_EQ((*replyTo(run, 3))["result"], Json::object());

    const Json& tools = (*replyTo(run, 4))["result"]["tools"];
    std::vector<std::string> names;
    for (const auto& tool : tools) {
        names.push_back(tool["name"]);
        EXPECT_EQ(tool["inputSchema"]["type"], "object") << tool["name"];
        EXPECT_FALSE(tool.value("description", "").empty()) << tool["name"];
    }
    // Exactly one tool per helper method, in the helper's order, and no tool without a method.
    EXPECT_EQ(names, std::vector<std::string>(service::methodNames.begin(), service::methodNames.end()));
    for (const char* platform : {"linux", "macos"}) {
        std::vector<std::string> offered;
        for (const auto& tool : client::toolCatalogue(platform)) offered.push_back(tool["name"]);
        EXPECT_EQ(offered, names) << platform;
    }
}

TEST(McpServer, CallsForwardToTheHelper) {
    McpRun run = runMcp({
        request(1, "initialize", {{"protocolVersion", "2025-06-18"}}),
        request(2, "tools/call", {{"name", "list_apps"}, {"arguments", Json::object()}}),
        request(3, "tools/call", {{"name", "get_window_state"}, {"arguments", {{"pid", 500}, {"screenshot", true}}}}),
        request(4, "tools/call", {{"name", "click"}, {"arguments", {{"pid", 500}, {"element", 999}}}}),
        request(5, "tools/call", {{"name", "status"}}),
    });
    EXPECT_EQ(run.status, 0) << run.err;

    // The reply is the helper's JSON packed as a string inside one text item, so it is parsed a
    // second time below.
    const Json& apps = (*replyTo(run, 2))["result"];
    EXPECT_EQ(apps["isError"], false);
    ASSERT_EQ(apps["content"].size(), 1u);
    EXPECT_EQ(apps["content"][0]["type"], "text");
    EXPECT_TRUE(Json::parse(apps["content"][0]["text"].get<std::string>()).is_array());

    // The window's lines as text, the screenshot as a JPEG image.
    const Json& state = (*replyTo(run, 3))["result"];
    EXPECT_EQ(state["isError"], false);
    bool lines = false, image = false;
    for (const auto& item : state["content"]) {
        // rfind with position 0 matches only at the start, so this is a test for a prefix: the
        // first line of the window's tree.
        if (item["type"] == "text" && item["text"].get<std::string>().rfind("[0] ", 0) == 0) lines = true;
        if (item["type"] == "image") {
            image = true;
            EXPECT_EQ(item["mimeType"], "image/jpeg");
            // A JPEG starts with the bytes FF D8 FF, which are the six-bit values 63, 61, 35, 63
            // and so "/9j/".
            EXPECT_EQ(item["data"].get<std::string>().rfind("/9j/", 0), 0u) << "Base64 of a JPEG starts so";
        }
    }
    EXPECT_TRUE(lines) << state.dump().substr(0, 400);
    EXPECT_TRUE(image);

    // A helper error is a result the agent reads.
    const Json& refused = (*replyTo(run, 4))["result"];
    // The call itself succeeded as JSON-RPC, so the failure is marked in the result and there is
    // no "error" member.
    EXPECT_EQ(refused["isError"], true);
    std::string sentence = refused["content"][0]["text"];
    EXPECT_NE(sentence.find("999"), std::string::npos) << sentence;
    // The helper's sentence sends the model to a tool it can call.
    EXPECT_NE(sentence.find("get_window_state"), std::string::npos) << sentence;
    EXPECT_EQ(sentence.find("computer_state"), std::string::npos) << sentence;

    EXPECT_EQ((*replyTo(run, 5))["result"]["isError"], false) << "arguments may be left out";
}

TEST(McpServer, ProtocolErrors) {
    McpRun run = runMcp({
        "this is not json",
        R"([{"jsonrpc": "2.0", "id": 1, "method": "ping"}])",
        R"({"jsonrpc": "1.0", "id": 2, "method": "ping"})",
        request(3, "no/such/method"),
        request(4, "tools/call", {{"name", "no_such_tool"}}),
        request(5, "tools/call", {{"name", "click"}, {"arguments", "pid=1"}}),
        request(6, "initialize", Json::object()),
        R"({"jsonrpc": "2.0", "method": "notifications/no_such_thing"})",
        R"({"jsonrpc": "2.0", "id": 7, "result": {}})",
        request(8, "ping"),
        request(9, "tools/call", {{"name", std::string(100000, 'x')}}),
        request(10, std::string(100000, 'y')),
    });
    EXPECT_EQ(run.status, 0) << run.err;
    // The next checks index the first two replies directly.
    ASSERT_GE(run.replies.size(), 2u);
    // Taken by position: a line that can't be parsed has no id to look it up by, and a batch is
    // refused as a whole.
    EXPECT_EQ(run.replies[0]["error"]["code"], -32700);
    EXPECT_TRUE(run.replies[0]["id"].is_null());
    EXPECT_EQ(run.replies[1]["error"]["code"], -32600) << "batches";
    struct Case {
        int id;
        int code;
    };
    // By the JSON-RPC codes, -32600 is an invalid request (wrong version), -32601 an unknown
    // method and -32602 bad parameters. An unknown tool counts as bad parameters, because the
    // method "tools/call" itself exists.
    for (auto [id, code] : std::vector<Case>{{2, -32600}, {3, -32601}, {4, -32602}, {5, -32602}, {6, -32602}}) {
        const Json* reply = replyTo(run, id);
        ASSERT_TRUE(reply) << id;
        EXPECT_EQ((*reply)["error"]["code"], code) << reply->dump();
    }
    EXPECT_FALSE(replyTo(run, 7)) << "a response from the host is not answered";
    ASSERT_TRUE(replyTo(run, 8)) << "the server goes on after every error";
    // A name of any length is named back shortened.
    for (int id : {9, 10}) {
        const Json* reply = replyTo(run, id);
        ASSERT_TRUE(reply) << id;
        // The names sent were 100000 characters long, so a message that repeated them whole would
        // be far over this limit.
        EXPECT_LT((*reply)["error"]["message"].get<std::string>().size(), 200u) << id;
    }
    // Twelve messages were sent; the notification and the response with id 7 get no answer.
    EXPECT_EQ(run.replies.size(), 10u);
}

TEST(McpServer, ToolsAreAnnotatedAndListedInASmallSpace) {
    McpRun run = runMcp({request(1, "initialize", {{"protocolVersion", "2025-06-18"}}), request(2, "tools/list")});
    ASSERT_EQ(run.status, 0) << run.err;
    const Json* list = replyTo(run, 2);
    ASSERT_TRUE(list);
    // What a host puts in the model's context for the tools, as it arrives.
    EXPECT_LT(list->dump().size(), 8000u);
    std::set<std::string> readOnly;
    for (const auto& tool : (*list)["result"]["tools"]) {
        ASSERT_TRUE(tool.contains("annotations")) << tool["name"];
        if (tool["annotations"].value("readOnlyHint", false)) readOnly.insert(tool["name"]);
        else EXPECT_TRUE(tool["annotations"]["destructiveHint"].is_boolean()) << tool["name"];
    }
    EXPECT_EQ(readOnly, (std::set<std::string>{"status", "list_apps", "get_window_state", "menu_items", "get_text",
                                               "get_clipboard", "find_elements", "wait_for"}));
    // What the descriptions no longer repeat is said once.
    std::string instructions = (*replyTo(run, 1))["result"]["instructions"];
    for (const char* shared : {"pid", "window", "element", "settle", "via", "changed"})
        EXPECT_NE(instructions.find(shared), std::string::npos) << shared;
}

TEST(McpServer, ToolsAreDescribedForTheDesktopThatAnswers) {
    // The stand-in helper says it drives Linux.
    HeldSession session;
    session.send(request(1, "initialize", {{"protocolVersion", "2025-06-18"}}));
    session.send(request(2, "tools/list"));
    std::string everything;
    // Joins the initialize reply and the tool list, so the words are looked for in the
    // instructions as well as in the descriptions.
    for (const auto& reply : session.rest()) everything += reply.dump();
    // Has to come first: the checks for absent words would pass on an empty text.
    ASSERT_NE(everything.find("\"tools\""), std::string::npos) << everything.substr(0, 400);
    // Words that belong to another desktop system and would mislead a model working on Linux.
    for (const char* foreign : {".app", "bundle identifier", "Screen Recording", "AXPress", "option"})
        EXPECT_EQ(everything.find(foreign), std::string::npos) << foreign;
    EXPECT_NE(everything.find("cmd (or meta, super) is Ctrl here"), std::string::npos);
    EXPECT_NE(everything.find("desktop entry id"), std::string::npos);
}

TEST(McpServer, CallsWithoutAWindowActOnTheWindowReadLast) {
    // Writer's File › New puts a new window in front, so its letter becomes
    // window 1: read it, then act by its numbers without naming it. Window 0
    // was never read, so a number sent there would not be known.
    McpRun run = runMcp({
        request(1, "initialize", {{"protocolVersion", "2025-06-18"}}),
        call(2, "menu", {{"pid", 810}, {"path", {"File", "New"}}}),
        call(3, "get_window_state", {{"pid", 810}, {"window", 1}}),
        call(4, "set_value", {{"pid", 810}, {"element", 5}, {"value", "typed here"}}),
        call(5, "get_window_state", {{"pid", 810}}),
        call(6, "get_window_state", {{"pid", 810}, {"window", 0}}),
        call(7, "get_window_state", {{"pid", 810}}),
    });
    ASSERT_EQ(run.status, 0) << run.err;
    std::string first = resultText(*replyTo(run, 3));
    // The number 5 used by the set_value call comes from this reading. If the demo window's layout
    // changes, both places must change.
    ASSERT_NE(first.find("[5] TextArea \"Document\""), std::string::npos) << first;
    // Success shows that the call without a window went to window 1, where element 5 was numbered.
    EXPECT_EQ((*replyTo(run, 4))["result"]["isError"], false) << replyTo(run, 4)->dump();
    std::string again = resultText(*replyTo(run, 5));
    EXPECT_NE(again.find("\"window\":1"), std::string::npos) << again;
    EXPECT_NE(again.find("= \"typed here\""), std::string::npos) << again;
    // Reading another window moves the default with it.
    EXPECT_NE(resultText(*replyTo(run, 7)).find("\"window\":0"), std::string::npos);
}

TEST(McpServer, AFindOrAWaitMovesTheWindowOfLaterCallsOnlyWhenItAnsweredFromOne) {
    // After File › New, window 0 is the empty "Untitled" and the letter with
    // its Bold and Italic boxes is window 1. Window 0 is read last; the find
    // looks in every window and answers Italic of window 1 only.
    McpRun run = runMcp({
        request(1, "initialize", {{"protocolVersion", "2025-06-18"}}),
        call(2, "menu", {{"pid", 810}, {"path", {"File", "New"}}}),
        call(3, "get_window_state", {{"pid", 810}, {"window", 0}}),
        call(4, "find_elements", {{"pid", 810}, {"role", "CheckBox"}, {"text", "italic"}}),
        call(5, "click", {{"pid", 810}, {"element", 3}}),
        call(6, "get_window_state", {{"pid", 810}, {"window", 1}}),
        // A wait for a window takes no window of its own; the window it saw
        // becomes the default.
        call(7, "wait_for", {{"pid", 810}, {"window_title", "Untitled"}, {"timeout", 1}}),
        call(8, "get_window_state", {{"pid", 810}}),
        // Matches in two windows leave the default where it was.
        call(9, "find_elements", {{"pid", 810}, {"role", "TextArea"}}),
        call(10, "get_window_state", {{"pid", 810}}),
        // A find with no match leaves it too.
        call(11, "find_elements", {{"pid", 810}, {"window", 1}, {"text", "no such words"}}),
        call(12, "get_text", {{"pid", 810}, {"element", 1}}),
        call(13, "get_clipboard", Json::object()),
    });
    ASSERT_EQ(run.status, 0) << run.err;
    std::string found = resultText(*replyTo(run, 4));
    ASSERT_NE(found.find("\"element\":3"), std::string::npos) << found;
    ASSERT_NE(found.find("\"window\":1"), std::string::npos) << found;
    // Window 0 has no element 3: a click sent there would be refused.
    EXPECT_EQ((*replyTo(run, 5))["result"]["isError"], false) << replyTo(run, 5)->dump();
    EXPECT_NE(resultText(*replyTo(run, 6)).find("CheckBox \"Italic\" = \"1\""), std::string::npos)
        << resultText(*replyTo(run, 6));

    EXPECT_EQ((*replyTo(run, 7))["result"]["isError"], false) << replyTo(run, 7)->dump();
    EXPECT_NE(resultText(*replyTo(run, 8)).find("\"window\":0"), std::string::npos) << resultText(*replyTo(run, 8));
    std::string both = resultText(*replyTo(run, 9));
    EXPECT_NE(both.find("\"count\":2"), std::string::npos) << both;
    EXPECT_NE(resultText(*replyTo(run, 10)).find("\"window\":0"), std::string::npos);
    EXPECT_NE(resultText(*replyTo(run, 11)).find("\"count\":0"), std::string::npos) << resultText(*replyTo(run, 11));
    // Still window 0: its element 1 is the empty document.
    const Json& text = (*replyTo(run, 12))["result"];
    ASSERT_EQ(text["isError"], false) << text.dump();
    EXPECT_EQ(Json::parse(text["content"][0]["text"].get<std::string>())["text"], "");
    const Json& clipboard = (*replyTo(run, 13))["result"];
    ASSERT_EQ(clipboard["isError"], false) << clipboard.dump();
    EXPECT_TRUE(Json::parse(clipboard["content"][0]["text"].get<std::string>()).contains("has_text"));
}

TEST(McpServer, GetTextReadsTheWholeTextOfTheWindowReadLast) {
    // The letter is window 1 after File › New; its text reaches beyond what a line shows.
    McpRun run = runMcp({
        request(1, "initialize", {{"protocolVersion", "2025-06-18"}}),
        call(2, "menu", {{"pid", 810}, {"path", {"File", "New"}}}),
        call(3, "find_elements", {{"pid", 810}, {"window", 1}, {"role", "TextArea"}}),
        call(4, "get_text", {{"pid", 810}, {"element", 5}}),
        call(5, "get_text", {{"pid", 810}, {"element", 5}, {"offset", 11}, {"length", 3}}),
        call(6, "get_text", {{"pid", 810}, {"element", 99}}),
    });
    ASSERT_EQ(run.status, 0) << run.err;
    const Json& whole = (*replyTo(run, 4))["result"];
    ASSERT_EQ(whole["isError"], false) << whole.dump();
    EXPECT_EQ(Json::parse(whole["content"][0]["text"].get<std::string>())["text"],
              "Dear team,\nthe quarterly figures are attached.");
    EXPECT_EQ(Json::parse(resultText(*replyTo(run, 5)))["text"], "the");
    const Json& unknown = (*replyTo(run, 6))["result"];
    EXPECT_EQ(unknown["isError"], true);
    EXPECT_NE(resultText(*replyTo(run, 6)).find("get_window_state"), std::string::npos) << resultText(*replyTo(run, 6));
}

TEST(McpServer, ALaunchWithoutAWindowSaysToLookAgain) {
    McpRun run = runMcp(
        {
            request(1, "initialize", {{"protocolVersion", "2025-06-18"}}),
            call(2, "launch_app", {{"app", "Menu Bar Tool"}}),
            call(3, "launch_app", {{"app", "Clock"}}),
        },
        {"--fixture", fixturePath("apps-desktop.json")});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string hint = "the window has not appeared yet; call list_apps in a moment";
    EXPECT_NE(resultText(*replyTo(run, 2)).find(hint), std::string::npos) << replyTo(run, 2)->dump();
    EXPECT_EQ(resultText(*replyTo(run, 3)).find(hint), std::string::npos) << replyTo(run, 3)->dump();
    // An open answers as a launch does, and is told the same.
    struct Case {
        std::string tool;
        std::string answer;
        bool hinted;
    };
    for (const auto& [tool, answer, hinted] : std::vector<Case>{
             {"open", R"({"result": {"name": "Viewer", "pid": 7, "windows": []}})", true},
             {"open", R"({"result": {"name": "Viewer", "pid": 7, "windows": [{"window": 0}]}})", false},
             {"open", R"({"error": {"message": "no application opens this file"}})", false},
             {"click", R"({"result": {"ok": true, "windows": []}})", false},
         }) {
        client::HelperSession::Reply reply;
        reply.line = answer;
        Json result = client::toolResult(tool, reply);
        EXPECT_EQ(result.dump().find(hint) != std::string::npos, hinted) << tool << " " << answer;
    }
}

TEST(McpServer, AnswersWhileACallRunsAndDropsACancelledOne) {
    HeldSession session;
    session.send(request(1, "initialize", {{"protocolVersion", "2025-06-18"}}));
    // Waits for the handshake, so that the replies counted from here on belong to the calls below.
    ASSERT_EQ(session.next().value("id", Json()), 1);
    session.send(call(2, "click", {{"pid", 1}, {"element", 1}, {"hold", session.holdFile()}}));
    session.send(call(3, "status", Json::object()));  // queued behind the click
    session.send(request(4, "ping"));
    session.send(request(5, "tools/list"));
    // The click is held by the helper: what needs no helper is answered meanwhile.
    EXPECT_EQ(session.next().value("id", Json()), 4);
    // Replies 4 and 5 have overtaken 2 and 3. The pings and the tool list are answered by the
    // server itself, while the status call waits its turn for the helper.
    EXPECT_EQ(session.next().value("id", Json()), 5);
    // Cancelling the queued call keeps it from the helper; cancelling the
    // running one stops the wait for it. Neither is answered.
    session.send(R"({"jsonrpc": "2.0", "method": "notifications/cancelled", "params": {"requestId": 3}})");
    // The queued call is cancelled before the running one, so call 3 can't slip through to the
    // helper once call 2 is given up.
    session.send(R"({"jsonrpc": "2.0", "method": "notifications/cancelled", "params": {"requestId": 2}})");
    session.send(call(6, "list_apps", Json::object()));
    session.send(request(7, "ping"));  // answered once the lines before it were taken in
    // Serves as a barrier: with this answer the server has read both cancellations, so releasing
    // the click can't race with them. Call 6 is still unanswered because the helper is busy with
    // the click.
    EXPECT_EQ(session.next().value("id", Json()), 7);
    session.release();  // the helper ends the click; its late answer is dropped
    Json answered = session.next();
    // Being next, 6 proves that neither the late answer to 2 nor any answer to 3 was written
    // before it.
    EXPECT_EQ(answered.value("id", Json()), 6) << answered.dump();
    EXPECT_NE(resultText(answered).find("list_apps"), std::string::npos) << answered.dump();
    // Nor does one follow after it, up to the end of the stream.
    EXPECT_TRUE(session.rest().empty());
}

TEST(McpServer, AHelperThatEndedIsStartedAgainByTheNextCall) {
    HeldSession session;
    session.send(request(1, "initialize", {{"protocolVersion", "2025-06-18"}}));
    // This call ends the helper process while the server waits for its answer.
    session.send(call(2, "drag", {{"pid", 1}}));  // the stand-in ends with status 3
    session.send(call(3, "list_apps", Json::object()));
    session.send(call(4, "list_apps", Json::object()));
    auto replies = session.rest();
    // One reply per request, read below by position: 0 is the handshake, 1 the failed drag, 2 and
    // 3 the two listings.
    ASSERT_EQ(replies.size(), 4u);
    EXPECT_EQ(replies[1]["result"]["isError"], true);
    EXPECT_NE(resultText(replies[1]).find("the next call starts a new helper"), std::string::npos) << replies[1].dump();
    std::string restarted = resultText(replies[2]);
    // The listing succeeds on the new helper, and its text also carries the notice of the restart
    // with the old helper's exit status.
    EXPECT_EQ(replies[2]["result"]["isError"], false) << replies[2].dump();
    EXPECT_NE(restarted.find("A new helper was started"), std::string::npos) << restarted;
    EXPECT_NE(restarted.find("status 3"), std::string::npos) << restarted;
    EXPECT_EQ(resultText(replies[3]).find("A new helper"), std::string::npos) << "said once";
}

}  // namespace
}  // namespace brivane::test
