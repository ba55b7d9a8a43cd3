#include "mcp_server.h"

#include <algorithm>

#include "mcp_catalogue.h"

namespace brivane::client {

using Json = nlohmann::json;

const std::vector<std::string> supportedProtocolVersions = {"2025-06-18", "2025-03-26", "2024-11-05"};

namespace {

constexpr const char* instructions =
    "Operates the applications on this desktop. Start with list_apps (or launch_app) to get a process id, "
    "then get_window_state to read a window as numbered elements. Act on elements by their numbers (click, "
    "set_value, type_text, select_text, perform_action, scroll, drag, press_key, menu); each action waits for "
    "the window to settle. Read again with diff=true to see only what changed. Numbers stay valid between reads "
    "of the same window.";

Json errorReply(const Json& id, int code, const std::string& message) {
    return Json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

Json text(const std::string& value) { return Json{{"type", "text"}, {"text", value}}; }

bool knownTool(const std::string& name) {
    const Json& tools = toolCatalogue();
    return std::any_of(tools.begin(), tools.end(), [&](const Json& tool) { return tool.value("name", "") == name; });
}

}  // namespace

Json toolResult(const std::string& tool, const HelperSession::Reply& reply) {
    if (reply.failure)
        return Json{{"content", Json::array({text("the helper is not answering: " + *reply.failure +
                                                  "; restart the MCP server to start a new helper")})},
                    {"isError", true}};
    Json message = Json::parse(reply.line, nullptr, false);
    if (!message.is_object())
        return Json{{"content", Json::array({text("the helper sent something that is not JSON")})}, {"isError", true}};
    if (message.contains("error")) {
        std::string sentence = "the helper failed";
        if (message["error"].is_object() && message["error"].contains("message") && message["error"]["message"].is_string())
            sentence = message["error"]["message"];
        return Json{{"content", Json::array({text(sentence)})}, {"isError", true}};
    }
    Json result = message.value("result", Json());
    Json content = Json::array();
    if (tool == "get_window_state" && result.is_object()) {
        // The window's lines as they are read; the other members as JSON; the picture as an image.
        Json summary = Json::object();
        for (auto& [key, value] : result.items()) {
            if (key == "tree" || key == "items") continue;
            if (key == "screenshot" && value.is_object()) {
                Json picture = value;
                picture.erase("data");
                summary[key] = picture;
                continue;
            }
            summary[key] = value;
        }
        content.push_back(text(summary.dump(-1, ' ', false, Json::error_handler_t::replace)));
        if (result.contains("tree") && result["tree"].is_string()) content.push_back(text(result["tree"]));
        if (result.contains("items"))
            content.push_back(text(result["items"].dump(-1, ' ', false, Json::error_handler_t::replace)));
        if (result.contains("screenshot") && result["screenshot"].is_object() && result["screenshot"].contains("data"))
            content.push_back(Json{{"type", "image"},
                                   {"data", result["screenshot"]["data"]},
                                   {"mimeType", result["screenshot"].value("mediaType", "image/jpeg")}});
    } else {
        content.push_back(text(result.dump(-1, ' ', false, Json::error_handler_t::replace)));
    }
    return Json{{"content", std::move(content)}, {"isError", false}};
}

std::optional<Json> McpServer::handle(const std::string& line) {
    Json message = Json::parse(line, nullptr, false);
    if (message.is_discarded()) return errorReply(nullptr, -32700, "Parse error: the message is not JSON");
    if (message.is_array()) return errorReply(nullptr, -32600, "Invalid Request: batches are not supported");
    if (!message.is_object()) return errorReply(nullptr, -32600, "Invalid Request: the message is not an object");
    // A response from the host: this server sends no requests, so there is nothing to match.
    if (!message.contains("method") && (message.contains("result") || message.contains("error"))) return std::nullopt;
    Json id = message.contains("id") ? message["id"] : Json();
    bool idValid = !message.contains("id") || id.is_string() || id.is_number_integer();
    if (!idValid) return errorReply(nullptr, -32600, "Invalid Request: the id must be a string or an integer");
    if (message.value("jsonrpc", Json()) != "2.0")
        return errorReply(id, -32600, "Invalid Request: \"jsonrpc\" must be \"2.0\"");
    if (!message.contains("method") || !message["method"].is_string())
        return errorReply(id, -32600, "Invalid Request: \"method\" must be a string");
    std::string method = message["method"];
    Json params = message.contains("params") ? message["params"] : Json::object();
    bool notification = !message.contains("id");
    if (notification) return std::nullopt;  // initialized, cancelled, progress: nothing to answer
    if (!params.is_object()) return errorReply(id, -32602, "Invalid params: \"params\" must be an object");
    try {
        return Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", dispatch(method, params)}};
    } catch (const ProtocolError& error) {
        return errorReply(id, error.code, error.message);
    }
}

Json McpServer::dispatch(const std::string& method, const Json& params) {
    if (method == "initialize") {
        if (!params.contains("protocolVersion") || !params["protocolVersion"].is_string())
            throw ProtocolError{-32602, "Invalid params: \"protocolVersion\" must be a string"};
        std::string asked = params["protocolVersion"];
        bool known = std::find(supportedProtocolVersions.begin(), supportedProtocolVersions.end(), asked) !=
                     supportedProtocolVersions.end();
        return Json{{"protocolVersion", known ? asked : supportedProtocolVersions.front()},
                    {"capabilities", {{"tools", {{"listChanged", false}}}}},
                    {"serverInfo", {{"name", "brivane-mcp"}, {"version", version_.empty() ? "0" : version_}}},
                    {"instructions", instructions}};
    }
    if (method == "ping") return Json::object();
    if (method == "tools/list") return Json{{"tools", toolCatalogue()}};
    if (method == "tools/call") return callTool(params);
    throw ProtocolError{-32601, "Method not found: " + method};
}

Json McpServer::callTool(const Json& params) {
    if (!params.contains("name") || !params["name"].is_string())
        throw ProtocolError{-32602, "Invalid params: \"name\" must be a string"};
    std::string name = params["name"];
    if (!knownTool(name)) throw ProtocolError{-32602, "Unknown tool: " + name};
    Json arguments = params.contains("arguments") ? params["arguments"] : Json::object();
    if (arguments.is_null()) arguments = Json::object();
    if (!arguments.is_object()) throw ProtocolError{-32602, "Invalid params: \"arguments\" must be an object"};
    return toolResult(name, forward_(Json{{"method", name}, {"params", arguments}}));
}

}  // namespace brivane::client
