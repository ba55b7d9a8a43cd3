// The Model Context Protocol over standard streams (JSON-RPC 2.0, one message
// per line): initialize, ping, tools/list and tools/call, each tool being one
// helper method. The helper is reached through `Forward`, so the protocol
// can be driven without one.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "helper_session.h"

namespace brivane::client {

// Protocol versions this server speaks, newest first.
extern const std::vector<std::string> supportedProtocolVersions;

class McpServer {
public:
    using Forward = std::function<HelperSession::Reply(const nlohmann::json& request)>;
    McpServer(Forward forward, std::string version) : forward_(std::move(forward)), version_(std::move(version)) {}

    // One message in; the reply to write as one line, or nothing (a
    // notification, or a response the host sent us).
    std::optional<nlohmann::json> handle(const std::string& line);

private:
    nlohmann::json dispatch(const std::string& method, const nlohmann::json& params);
    nlohmann::json callTool(const nlohmann::json& params);

    Forward forward_;
    std::string version_;
};

// A JSON-RPC failure with its code (-32700 parse error, -32600 invalid
// request, -32601 method not found, -32602 invalid params, -32603 internal).
struct ProtocolError {
    int code;
    std::string message;
};

// How a helper's reply becomes a tool result: the window's text as text, a
// screenshot as an image, anything else as compact JSON text; an error as a
// result with "isError" and the helper's sentence.
nlohmann::json toolResult(const std::string& tool, const HelperSession::Reply& reply);

}  // namespace brivane::client
