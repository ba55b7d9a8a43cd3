// The reference client: starts a helper (or joins a running one), connects,
// authenticates, sends requests and prints each reply as one JSON line.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "helper_session.h"

namespace {

using Json = nlohmann::json;
using namespace brivane::client;
using namespace std::chrono_literals;

// Printed for bad arguments and for --help alike. The default timeout stated here has to agree
// with the one in Options.
const char* const usage =
    "usage: brivane-ctl [--helper PATH] [--fixture FILE] [--timeout SECONDS]\n"
    "                   [--socket PATH --token-file FILE] [METHOD [key=value ...]]\n"
    "  With METHOD, sends one request; each value is read as JSON when it is valid JSON, else as a string.\n"
    "  Without it, sends each line of standard input: a request object such as\n"
    "  {\"method\": \"status\", \"params\": {}}.\n"
    "  --helper PATH        the helper executable (default: BrivaneComputerHelper next to brivane-ctl)\n"
    "  --fixture FILE       the simulated desktop the started helper loads\n"
    "  --socket, --token-file  talk to a helper that is already running; the file holds the token\n"
    "  --timeout SECONDS    how long to wait for each reply (default 120)\n";

struct Options {
    std::string helper, fixture, socket, tokenFile;
    double timeoutSeconds = 120;
    std::vector<Json> requests;  // empty: read standard input
    bool fromInput = true;
};

// Returns the exit status, so that a caller can report and return in one statement. Messages go to
// standard error because standard output carries the replies.
int fail(const std::string& message) {
    std::cerr << "brivane-ctl: " << message << "\n";
    return 1;
}

// An empty result means that the usage should be shown. Arguments that are not known options are
// collected in order, wherever they stand: the first is the method, the others its parameters.
std::optional<Options> parse(int argc, char** argv) {
    Options options;
    options.helper = besideSelf("BrivaneComputerHelper");
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the argument after the option and moves `i` past it, so the loop does not see it
        // again. False when the option came last.
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        std::string timeout;
        if (arg == "--helper") {
            if (!value(options.helper)) return std::nullopt;
        } else if (arg == "--fixture") {
            if (!value(options.fixture)) return std::nullopt;
        } else if (arg == "--socket") {
            if (!value(options.socket)) return std::nullopt;
        } else if (arg == "--token-file") {
            if (!value(options.tokenFile)) return std::nullopt;
        } else if (arg == "--timeout") {
            if (!value(timeout)) return std::nullopt;
            try {
                options.timeoutSeconds = std::stod(timeout);
            } catch (...) {
                return std::nullopt;
            }
            // Written as a negation so that NaN, which std::stod accepts, is refused along with
            // zero and negative numbers.
            if (!(options.timeoutSeconds > 0)) return std::nullopt;
        } else if (arg == "-h" || arg == "--help") {
            return std::nullopt;
        } else {
            rest.push_back(arg);
        }
    }
    // The socket and its token file are useful only together; one without the other is a usage
    // error.
    if (options.socket.empty() != options.tokenFile.empty()) return std::nullopt;
    if (rest.empty()) return options;
    Json params = Json::object();
    for (size_t i = 1; i < rest.size(); ++i) {
        // Splits at the first equals sign, so a value may contain more of them: text=a=b gives the
        // key "text" and the value "a=b". An empty key is refused.
        auto equals = rest[i].find('=');
        if (equals == std::string::npos || equals == 0) return std::nullopt;
        std::string text = rest[i].substr(equals + 1);
        // Parsing without exceptions gives a discarded value for text that is not JSON. So pid=1
        // sends a number and text=Go a string, while a string of digits needs JSON quotes that
        // survive the shell.
        Json value = Json::parse(text, nullptr, false);
        params[rest[i].substr(0, equals)] = value.is_discarded() ? Json(text) : value;
    }
    options.requests.push_back({{"method", rest[0]}, {"params", params}});
    options.fromInput = false;
    return options;
}

// Keeps a reference to the options, which therefore have to outlive it.
class Run {
public:
    // Seconds become whole milliseconds: 2.5 gives 2500.
    explicit Run(const Options& options)
        : options_(options),
          session_(SessionOptions{options.helper, options.fixture, options.socket, options.tokenFile,
                                  Milliseconds(int64_t(options.timeoutSeconds * 1000))}) {}

    // Both ways out pass through finish(), so a helper that started but failed to authenticate is
    // ended too.
    int main() {
        if (auto failure = session_.start()) return finish(fail(*failure));
        return finish(exchange());
    }

private:
    // Stops at the first request that gets no reply. A reply that reports an error is still a
    // reply: it is printed and the next request follows.
    int exchange() {
        if (!options_.fromInput) {
            for (const auto& request : options_.requests)
                if (int status = send(request)) return status;
            return 0;
        }
        std::string text;
        // Counts blank and skipped lines as well, so the number in a warning is the line's place
        // in the input.
        for (int number = 1; std::getline(std::cin, text); ++number) {
            if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
            Json request = Json::parse(text, nullptr, false);
            if (!request.is_object()) {
                std::cerr << "brivane-ctl: input line " << number << " is not a JSON object; skipped\n";
                continue;
            }
            if (int status = send(request)) return status;
        }
        return 0;
    }

    int send(const Json& request) {
        auto reply = session_.call(request);
        if (reply.failure) return fail(*reply.failure);
        // Flushed each time, so that a program reading through a pipe gets the reply before it
        // sends its next request.
        std::cout << reply.line << "\n" << std::flush;
        return 0;
    }

    // An earlier failure keeps its status and message; how the helper ended is reported only when
    // all else went well.
    int finish(int status) {
        auto failure = session_.finish();
        if (failure && status == 0) return fail(*failure);
        return status;
    }

    const Options& options_;
    HelperSession session_;
};

}  // namespace

int main(int argc, char** argv) {
    // Without this, writing to a connection that the helper has closed would kill the process; now
    // the write fails and can be reported.
    std::signal(SIGPIPE, SIG_IGN);
    auto options = parse(argc, argv);
    if (!options) {
        std::cerr << usage;
        return 2;
    }
    return Run(*options).main();
}
