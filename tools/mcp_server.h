// The Model Context Protocol over standard streams (JSON-RPC 2.0, one message
// per line): initialize, ping, tools/list and tools/call, each tool being one
// helper method. The helper is reached through `Forward`, so the protocol
// can be driven without one.
//
// Two threads: the reader's (`handle`) answers everything but tools/call at
// once, so a host's ping never waits behind a click; tool calls are queued to
// one worker, which runs them in order, as the helper takes one request at a
// time. A cancelled call is dropped from the queue, or, when it is running,
// the worker stops waiting for it and sends no reply.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "helper_session.h"

namespace brivane::client {

// Protocol versions this server speaks, newest first.
extern const std::vector<std::string> supportedProtocolVersions;

class McpServer {
public:
    // Sends one request to the helper; gives up when `cancelled` turns true.
    using Forward = std::function<HelperSession::Reply(const nlohmann::json& request, const std::atomic<bool>& cancelled)>;
    // Writes one message; called from both threads, one message at a time.
    using Send = std::function<void(const nlohmann::json& message)>;

    McpServer(Forward forward, std::string version, std::string platform, Send send);
    ~McpServer();

    // One message in, from the reader. Replies go out through `send`, at once
    // or, for tools/call, when the worker has the result.
    void handle(const std::string& line);
    // Runs the calls still queued, then stops the worker.
    void finish();

private:
    struct Call {
        nlohmann::json id;
        std::string tool;
        nlohmann::json arguments;
        std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    };

    std::optional<nlohmann::json> answer(const std::string& line);
    nlohmann::json dispatch(const nlohmann::json& id, const std::string& method, const nlohmann::json& params);
    void queueCall(const nlohmann::json& id, const nlohmann::json& params);
    void cancel(const nlohmann::json& requestId);
    void work();
    nlohmann::json runCall(Call& call);

    Forward forward_;
    std::string version_;
    std::string platform_;
    Send send_;

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Call> queue_;
    std::shared_ptr<Call> running_;
    bool stopping_ = false;
    std::thread worker_;

    // The worker's own: the window of each pid's last read, which calls that
    // leave "window" out act on.
    std::map<int64_t, int64_t> lastReadWindow_;
};

// A JSON-RPC failure with its code (-32700 parse error, -32600 invalid
// request, -32601 method not found, -32602 invalid params, -32603 internal).
struct ProtocolError {
    int code;
    std::string message;
};

// How a helper's reply becomes a tool result: the window's text as text, a
// screenshot as an image, anything else as compact JSON text; an error as a
// result with "isError" and the helper's sentence, in this server's tool names.
nlohmann::json toolResult(const std::string& tool, const HelperSession::Reply& reply);

// A helper sentence with the helper's names for things put in this server's.
std::string inToolTerms(std::string sentence);

}  // namespace brivane::client
