// The MCP server against the real helper on the demo desktop: a host's
// messages in, one reply line per request out, the helper ended with the stream.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/helper_process.h"

namespace brivane::test {
namespace {

struct McpRun {
    int status = -1;
    std::vector<Json> replies;
    std::string err;
};

// Runs brivane-mcp on the demo desktop with these messages as its whole input.
McpRun runMcp(const std::vector<std::string>& messages) {
    client::TempDir folder;
    client::SpawnOptions options;
    options.environment["BRIVANE_PLATFORM"] = "sim";
    options.stdinPath = folder.path() + "/in";
    options.stdoutPath = folder.path() + "/out";
    options.stderrPath = folder.path() + "/err";
    {
        std::ofstream in(options.stdinPath);
        for (const auto& message : messages) in << message << "\n";
    }
    McpRun run;
    pid_t pid = client::spawn({BRIVANE_MCP_PATH}, options);
    run.status = client::waitExit(pid, 60s).value_or(-1);
    std::ifstream out(options.stdoutPath);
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

const Json* replyTo(const McpRun& run, int id) {
    for (const auto& reply : run.replies)
        if (reply.is_object() && reply.value("id", Json()) == id) return &reply;
    return nullptr;
}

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
    EXPECT_EQ(names, (std::vector<std::string>{"status", "request_permissions", "list_apps", "launch_app",
                                                "get_window_state", "menu_items", "menu", "activate", "click",
                                                "set_value", "type_text", "paste", "select_text", "restore_front",
                                                "press_key", "scroll", "drag", "perform_action"}));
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
        if (item["type"] == "text" && item["text"].get<std::string>().rfind("[0] ", 0) == 0) lines = true;
        if (item["type"] == "image") {
            image = true;
            EXPECT_EQ(item["mimeType"], "image/jpeg");
            EXPECT_EQ(item["data"].get<std::string>().rfind("/9j/", 0), 0u) << "Base64 of a JPEG starts so";
        }
    }
    EXPECT_TRUE(lines) << state.dump().substr(0, 400);
    EXPECT_TRUE(image);

    // A helper error is a result the agent reads.
    const Json& refused = (*replyTo(run, 4))["result"];
    EXPECT_EQ(refused["isError"], true);
    EXPECT_NE(refused["content"][0]["text"].get<std::string>().find("999"), std::string::npos) << refused.dump();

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
    });
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_GE(run.replies.size(), 2u);
    EXPECT_EQ(run.replies[0]["error"]["code"], -32700);
    EXPECT_TRUE(run.replies[0]["id"].is_null());
    EXPECT_EQ(run.replies[1]["error"]["code"], -32600) << "batches";
    struct Case {
        int id;
        int code;
    };
    for (auto [id, code] : std::vector<Case>{{2, -32600}, {3, -32601}, {4, -32602}, {5, -32602}, {6, -32602}}) {
        const Json* reply = replyTo(run, id);
        ASSERT_TRUE(reply) << id;
        EXPECT_EQ((*reply)["error"]["code"], code) << reply->dump();
    }
    EXPECT_FALSE(replyTo(run, 7)) << "a response from the host is not answered";
    ASSERT_TRUE(replyTo(run, 8)) << "the server goes on after every error";
    EXPECT_EQ(run.replies.size(), 8u);
}

}  // namespace
}  // namespace brivane::test
