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

#include "launch.h"

namespace {

using Json = nlohmann::json;
using namespace brivane::client;
using namespace std::chrono_literals;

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

int fail(const std::string& message) {
    std::cerr << "brivane-ctl: " << message << "\n";
    return 1;
}

std::string besideSelf(const std::string& name) {
    std::error_code error;
    auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return name;
    return (self.parent_path() / name).string();
}

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    options.helper = besideSelf("BrivaneComputerHelper");
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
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
            if (!(options.timeoutSeconds > 0)) return std::nullopt;
        } else if (arg == "-h" || arg == "--help") {
            return std::nullopt;
        } else {
            rest.push_back(arg);
        }
    }
    if (options.socket.empty() != options.tokenFile.empty()) return std::nullopt;
    if (rest.empty()) return options;
    Json params = Json::object();
    for (size_t i = 1; i < rest.size(); ++i) {
        auto equals = rest[i].find('=');
        if (equals == std::string::npos || equals == 0) return std::nullopt;
        std::string text = rest[i].substr(equals + 1);
        Json value = Json::parse(text, nullptr, false);
        params[rest[i].substr(0, equals)] = value.is_discarded() ? Json(text) : value;
    }
    options.requests.push_back({{"method", rest[0]}, {"params", params}});
    options.fromInput = false;
    return options;
}

class Run {
public:
    explicit Run(const Options& options) : options_(options) {}

    int main() {
        int status = start();
        if (status == 0) status = exchange();
        connection_.close();
        return finish(status);
    }

private:
    Milliseconds replyTimeout() const { return Milliseconds(int64_t(options_.timeoutSeconds * 1000)); }

    int start() {
        std::string token;
        std::string socketPath = options_.socket;
        if (!socketPath.empty()) {
            std::ifstream file(options_.tokenFile, std::ios::binary);
            if (!file) return fail("cannot read the token file " + options_.tokenFile);
            std::stringstream text;
            text << file.rdbuf();
            token = text.str();
            while (!token.empty() && std::isspace(static_cast<unsigned char>(token.back()))) token.pop_back();
        } else {
            if (!folder_) return fail("cannot create a private temporary folder");
            token = randomToken(64);
            if (token.empty()) return fail("cannot read random bytes for the token");
            std::string tokenFile = folder_.path() + "/token";
            if (!writePrivateFile(tokenFile, token)) return fail("cannot write the token file");
            socketPath = folder_.path() + "/helper.sock";
            SpawnOptions spawnOptions;
            if (!options_.fixture.empty()) {
                // A fixture always means the simulated desktop, whatever the environment says.
                spawnOptions.environment["BRIVANE_PLATFORM"] = "sim";
                spawnOptions.environment["BRIVANE_SIM_DESKTOP"] = std::filesystem::absolute(options_.fixture).string();
            }
            spawnOptions.stdoutPath = "/dev/null";  // the helper never writes there; keep ours for replies
            helper_ = spawn({options_.helper, "--socket", socketPath, "--token-file", tokenFile}, spawnOptions);
            if (helper_ < 0) return fail("cannot start the helper " + options_.helper);
        }
        auto connection = LineConnection::connect(socketPath, helper_, 10s);
        if (!connection) return fail(helperGone("the helper is not listening at " + socketPath));
        connection_ = std::move(*connection);

        if (!connection_.send(Json{{"token", token}}.dump() + "\n")) return fail("cannot send the token");
        std::string line;
        switch (connection_.readLine(line, 10s)) {
            case LineConnection::Read::closed:
                return fail(helperGone("the helper refused the connection (it closed before the authentication reply)"));
            case LineConnection::Read::timeout:
                return fail("no authentication reply within 10 s");
            case LineConnection::Read::line:
                break;
        }
        Json reply = Json::parse(line, nullptr, false);
        if (!reply.is_object() || !reply.contains("result") || !reply["result"].value("authenticated", false))
            return fail("unexpected authentication reply: " + line);
        return 0;
    }

    int exchange() {
        if (!options_.fromInput) {
            for (auto request : options_.requests)
                if (int status = send(request)) return status;
            return 0;
        }
        std::string text;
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

    int send(Json request) {
        if (!request.contains("id")) request["id"] = nextId_++;
        if (!request.contains("jsonrpc")) request["jsonrpc"] = "2.0";
        std::string method = request.value("method", "");
        if (!connection_.send(request.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n"))
            return fail(helperGone("the connection closed while sending " + method));
        std::string line;
        switch (connection_.readLine(line, replyTimeout())) {
            case LineConnection::Read::closed:
                return fail(helperGone("the connection closed before the reply to " + method));
            case LineConnection::Read::timeout:
                return fail("no reply to " + method + " within " + std::to_string(int(options_.timeoutSeconds)) + " s");
            case LineConnection::Read::line:
                break;
        }
        std::cout << line << "\n" << std::flush;
        return 0;
    }

    // Adds how the helper ended, when it did.
    std::string helperGone(const std::string& message) {
        if (helper_ <= 0) return message;
        auto status = waitExit(helper_, 200ms);
        if (!status) return message;
        helper_ = -1;
        return message + " (the helper exited with status " + std::to_string(*status) + ")";
    }

    // The helper ends by itself when its connection closes.
    int finish(int status) {
        if (helper_ <= 0) return status;
        auto ended = waitExit(helper_, 5s);
        if (!ended) {
            ::kill(helper_, SIGKILL);
            waitExit(helper_, 5s);
            return status ? status : fail("the helper did not end after the connection closed; killed it");
        }
        if (*ended != 0 && status == 0) return fail("the helper exited with status " + std::to_string(*ended));
        return status;
    }

    const Options& options_;
    TempDir folder_;
    pid_t helper_ = -1;
    LineConnection connection_;
    int64_t nextId_ = 1;
};

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    auto options = parse(argc, argv);
    if (!options) {
        std::cerr << usage;
        return 2;
    }
    return Run(*options).main();
}
