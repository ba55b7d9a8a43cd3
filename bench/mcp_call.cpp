// What brivane-mcp adds to a call: the same requests sent to a helper on the
// demo desktop directly, as brivane-ctl sends them, and as MCP "tools/call"
// through brivane-mcp's standard streams, side by side in one run.
//   mcp_call [calls per request kind]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "helper_session.h"
#include "timing.h"

namespace {

using brivane::bench::Clock;
using Json = nlohmann::json;

// brivane-mcp with its standard input and output on one line connection.
class McpProcess {
public:
    bool start() {
        auto child = brivane::client::spawnConnected({BRIVANE_MCP_PATH});
        if (!child) return false;
        pid_ = child->pid;
        connection_ = std::move(child->connection);
        return true;
    }
    ~McpProcess() {
        connection_.endSending();  // the end of its input ends the server and its helper
        if (pid_ > 0) brivane::client::waitExit(pid_, std::chrono::seconds(10));
    }
    // Sends one message and returns the reply's line; empty when none came.
    std::string call(const Json& message) {
        std::string reply;
        if (!connection_.send(message.dump() + "\n") ||
            connection_.readLine(reply, std::chrono::seconds(30)) != brivane::client::LineConnection::Read::line)
            return {};
        return reply;
    }
    void notify(const Json& message) { connection_.send(message.dump() + "\n"); }

private:
    pid_t pid_ = -1;
    brivane::client::LineConnection connection_;
};

struct Kind {
    const char* name;
    const char* method;
    Json params;
};

// Median of `calls` timed calls after a tenth as many untimed ones; 0 when one failed.
template <class Call> double medianUs(int calls, Call call) {
    for (int i = 0; i < calls / 10 + 1; ++i)
        if (!call()) return 0;
    std::vector<double> samples;
    for (int i = 0; i < calls; ++i) {
        auto start = Clock::now();
        if (!call()) return 0;
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    return brivane::bench::median(samples);
}

}  // namespace

int main(int argc, char** argv) {
    int calls = argc > 1 ? std::atoi(argv[1]) : 2000;
    ::setenv("BRIVANE_PLATFORM", "sim", 1);
    ::unsetenv("BRIVANE_SIM_DESKTOP");

    brivane::client::HelperSession direct({.helper = BRIVANE_HELPER_PATH});
    if (auto failure = direct.start()) return std::fprintf(stderr, "mcp_call: %s\n", failure->c_str()), 1;
    McpProcess mcp;
    if (!mcp.start()) return std::fprintf(stderr, "mcp_call: cannot start brivane-mcp\n"), 1;
    Json init = {{"jsonrpc", "2.0"}, {"id", 0}, {"method", "initialize"},
                 {"params", {{"protocolVersion", "2025-06-18"}, {"capabilities", Json::object()},
                             {"clientInfo", {{"name", "mcp_call"}, {"version", "1"}}}}}};
    if (mcp.call(init).find("\"result\"") == std::string::npos)
        return std::fprintf(stderr, "mcp_call: brivane-mcp did not initialize\n"), 1;
    mcp.notify({{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}});

    // The demo desktop's first application, read as an agent reads it.
    Json apps = Json::parse(direct.call({{"method", "list_apps"}}).line, nullptr, false);
    if (!apps.contains("result") || apps["result"].empty()) return std::fprintf(stderr, "mcp_call: no applications\n"), 1;
    int pid = apps["result"][0]["pid"];
    const std::vector<Kind> kinds = {
        {"status", "status", Json::object()},
        {"read", "get_window_state", {{"pid", pid}}},
        {"read + screenshot", "get_window_state", {{"pid", pid}, {"screenshot", true}}},
    };

    std::printf("brivane-mcp against the helper alone, demo desktop, median of %d calls each\n", calls);
    std::printf("%-18s %12s %12s %12s %8s\n", "request", "direct us", "mcp us", "added us", "ratio");
    int64_t id = 1;
    for (const auto& kind : kinds) {
        double alone = medianUs(calls, [&] {
            auto reply = direct.call({{"method", kind.method}, {"params", kind.params}});
            return !reply.failure && reply.line.find("\"result\"") != std::string::npos;
        });
        double through = medianUs(calls, [&] {
            Json message = {{"jsonrpc", "2.0"}, {"id", id++}, {"method", "tools/call"},
                            {"params", {{"name", kind.method}, {"arguments", kind.params}}}};
            std::string reply = mcp.call(message);
            return reply.find("\"content\"") != std::string::npos && reply.find("\"isError\":true") == std::string::npos;
        });
        if (alone == 0 || through == 0) return std::fprintf(stderr, "mcp_call: a %s call failed\n", kind.name), 1;
        std::printf("%-18s %12.1f %12.1f %12.1f %7.2fx\n", kind.name, alone, through, through - alone, through / alone);
    }
    return 0;
}
