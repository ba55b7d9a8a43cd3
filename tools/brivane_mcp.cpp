// An MCP server over standard input and output: starts a helper of its own,
// as brivane-ctl does, offers each helper method as a tool, and ends the
// helper when the host closes the stream.
#include <csignal>
#include <iostream>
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
    McpServer server([&](const nlohmann::json& request) { return session.call(request); }, session.helperVersion());
    // Standard output carries the protocol only; messages for people go to standard error.
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        if (auto reply = server.handle(line))
            std::cout << reply->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n" << std::flush;
    }
    if (auto failure = session.finish()) {
        std::cerr << "brivane-mcp: " << *failure << "\n";
        return 1;
    }
    return 0;
}
