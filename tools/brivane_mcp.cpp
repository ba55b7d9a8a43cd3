// An MCP server over standard input and output: starts a helper of its own,
// as brivane-ctl does, offers each helper method as a tool, and ends the
// helper when the host closes the stream.
#include <csignal>
#include <iostream>
#include <mutex>
#include <string>

#include "helper_session.h"
#include "mcp_server.h"

namespace {

using namespace brivane::client;

const char* const usage =
    "usage: brivane-mcp [--helper PATH] [--fixture FILE] [--timeout SECONDS]\n"
    "  Speaks the Model Context Protocol on standard input and output (one JSON-RPC message per line).\n"
    "  --helper PATH     the helper executable (default: BrivaneComputerHelper next to brivane-mcp)\n"
    "  --fixture FILE    the simulated desktop the started helper loads\n"
    "  --timeout SECONDS how long to wait for each helper reply (default 120)\n";

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    SessionOptions options;
    options.helper = besideSelf("BrivaneComputerHelper");
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "--helper" && hasValue) {
            options.helper = argv[++i];
        } else if (arg == "--fixture" && hasValue) {
            options.fixture = argv[++i];
        } else if (arg == "--timeout" && hasValue) {
            double seconds = 0;
            try {
                seconds = std::stod(argv[++i]);
            } catch (...) {
            }
            if (!(seconds > 0)) {
                std::cerr << usage;
                return 2;
            }
            options.replyTimeout = Milliseconds(int64_t(seconds * 1000));
        } else {
            std::cerr << usage;
            return 2;
        }
    }
    HelperSession session(options);
    if (auto failure = session.start()) {
        std::cerr << "brivane-mcp: " << *failure << "\n";
        return 1;
    }
    // The tools are described as they behave on the desktop this helper drives.
    std::string platform;
    if (auto status = session.call(nlohmann::json{{"method", "status"}}); !status.failure) {
        auto reply = nlohmann::json::parse(status.line, nullptr, false);
        if (reply.is_object() && reply.contains("result") && reply["result"].is_object())
            platform = reply["result"].value("platform", "");
    }
    // Standard output carries the protocol only; messages for people go to standard error.
    std::mutex output;
    auto send = [&](const nlohmann::json& message) {
        std::lock_guard<std::mutex> guard(output);
        std::cout << message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n" << std::flush;
    };
    {
        McpServer server([&](const nlohmann::json& request,
                             const std::atomic<bool>& cancelled) { return session.call(request, &cancelled); },
                         session.helperVersion(), platform, send);
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
            server.handle(line);
        }
        server.finish();  // the calls already asked for still run and answer
    }
    if (auto failure = session.finish()) {
        std::cerr << "brivane-mcp: " << *failure << "\n";
        return 1;
    }
    return 0;
}
