// One helper on the real desktop, reached the way a client reaches it on
// Linux: through the reference client brivane-ctl, the only program a helper
// serves there. Each request goes to brivane-ctl's standard input as one
// JSON line; it starts its own helper and prints each reply as one line.
// Every read is bounded, so a stuck helper fails a test instead of hanging it.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>

#include "desktop.h"
#include "launch.h"

namespace brivane::linux_test {

using Json = nlohmann::json;

// One folder of this test process for the clients' files and the helpers'
// private folders.
inline const std::string& scratchFolder() {
    static const struct Scratch {
        std::string path;
        Scratch() {
            std::string pattern = "/tmp/brivane-tests-XXXXXX";
            path = mkdtemp(pattern.data()) ? pattern : "/tmp";
        }
        ~Scratch() {
            if (path != "/tmp") rmdir(path.c_str());  // empty once every session ended
        }
    } folder;
    return folder.path;
}

class CtlSession {
public:
    CtlSession() {
        std::string pattern = scratchFolder() + "/ctl-stderr-XXXXXX";
        int errors = mkstemp(pattern.data());
        if (errors >= 0) {
            errorsPath_ = pattern;
            close(errors);
        }
        client::SpawnOptions options;
        options.environment["BRIVANE_PLATFORM"] = "linux";
        options.stderrPath = errorsPath_;
        // Its private folders go there too: an application showing /tmp
        // (a file manager) must not change because a helper started.
        options.environment["TMPDIR"] = scratchFolder();
        auto child = client::spawnConnected({ctlPath(), "--timeout", "120"}, options);
        if (!child) return;
        pid_ = child->pid;
        connection_ = std::move(child->connection);
    }

    ~CtlSession() {
        finish(std::chrono::seconds(10));
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (!errorsPath_.empty()) unlink(errorsPath_.c_str());
    }
    CtlSession(const CtlSession&) = delete;
    CtlSession& operator=(const CtlSession&) = delete;

    bool started() const { return pid_ > 0; }

    // Called with every reply that came (a second observer watches actions).
    std::function<void(const std::string& method, const Json& params, const Json& reply)> onReply;

    // The whole reply line as JSON; null (and a test failure) when none came in time.
    Json call(const std::string& method, const Json& params = Json::object(),
              std::chrono::seconds timeout = std::chrono::seconds(40)) {
        Json request{{"id", nextId_++}, {"method", method}, {"params", params}};
        std::string line = request.dump() + "\n";
        if (!connection_.send(line)) {
            ADD_FAILURE() << "could not send " << method << "; brivane-ctl said: " << errors();
            return nullptr;
        }
        std::string reply;
        if (connection_.readLine(reply, timeout) != client::LineConnection::Read::line) {
            ADD_FAILURE() << "no reply to " << method << " " << params.dump() << "; brivane-ctl said: " << errors();
            return nullptr;
        }
        Json parsed = Json::parse(reply, nullptr, false);
        if (parsed.is_discarded() || !parsed.is_object()) {
            ADD_FAILURE() << "the reply to " << method << " is not a JSON object: " << reply;
            return nullptr;
        }
        EXPECT_EQ(parsed["id"], request["id"]) << reply;
        if (onReply) onReply(method, params, parsed);
        return parsed;
    }

    // The "result" of a request, failing the test when it answered an error.
    Json result(const std::string& method, const Json& params = Json::object()) {
        Json reply = call(method, params);
        if (reply.is_null()) return nullptr;
        if (!reply.contains("result")) {
            ADD_FAILURE() << method << " " << params.dump() << " failed: " << reply.dump();
            return nullptr;
        }
        return reply["result"];
    }

    // The error message of a request, failing the test when it succeeded.
    std::string error(const std::string& method, const Json& params = Json::object()) {
        Json reply = call(method, params);
        if (reply.is_null()) return "(no reply)";
        if (!reply.contains("error") || !reply["error"].contains("message") || reply.contains("result")) {
            ADD_FAILURE() << method << " " << params.dump() << " did not fail: " << reply.dump();
            return "(no error)";
        }
        return reply["error"]["message"].get<std::string>();
    }

    // Ends the input; the client then closes its connection, which ends the
    // helper. Returns the client's exit status when it ended in time.
    std::optional<int> finish(std::chrono::milliseconds timeout) {
        connection_.endSending();
        if (pid_ <= 0) return exitStatus_;
        if (auto status = client::waitExit(pid_, timeout)) {
            pid_ = -1;
            exitStatus_ = status;
        }
        return exitStatus_;
    }

    // What the client (and the helper it started) wrote to standard error.
    std::string errors() const {
        std::ifstream file(errorsPath_);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

private:
    pid_t pid_ = -1;
    client::LineConnection connection_;
    std::string errorsPath_;
    std::optional<int> exitStatus_;
    int64_t nextId_ = 1;
};

// The number of the first line of a tree text whose part after "[N] " starts
// with `start` (for example: Button "Greet").
inline std::optional<int64_t> elementNumber(const std::string& tree, const std::string& start) {
    std::istringstream lines(tree);
    for (std::string line; std::getline(lines, line);) {
        auto open = line.find('[');
        auto close = line.find("] ", open);
        if (open == std::string::npos || close == std::string::npos) continue;
        if (line.compare(close + 2, start.size(), start) == 0) return std::stoll(line.substr(open + 1, close - open - 1));
    }
    return std::nullopt;
}

// The item map of a structured read whose role and label are these.
inline std::optional<Json> findItem(const Json& items, const std::string& role, const std::string& label) {
    if (!items.is_array()) return std::nullopt;
    for (const auto& item : items)
        if (item.value("role", "") == role && item.value("label", "") == label) return item;
    return std::nullopt;
}

}  // namespace brivane::linux_test
