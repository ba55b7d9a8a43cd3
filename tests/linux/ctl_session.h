// One helper on the real desktop, reached the way a client reaches it on
// Linux: through the reference client brivane-ctl, the only program a helper
// serves there. Each request goes to brivane-ctl's standard input as one
// JSON line; it starts its own helper and prints each reply as one line.
// Every read is bounded, so a stuck helper fails a test instead of hanging it.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace brivane::linux_test {

using Json = nlohmann::json;

class CtlSession {
public:
    CtlSession() {
        char pattern[] = "/tmp/brivane-ctl-stderr-XXXXXX";
        int errors = mkstemp(pattern);
        if (errors >= 0) {
            errorsPath_ = pattern;
            close(errors);
        }
        // Sockets rather than pipes: writes to a client that has gone then fail
        // with an error (MSG_NOSIGNAL) instead of a SIGPIPE that ends the tests.
        int input[2], output[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0) return;
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, output) != 0) {
            close(input[0]);
            close(input[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[1], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        if (!errorsPath_.empty())
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorsPath_.c_str(), O_WRONLY | O_TRUNC, 0600);

        std::vector<std::string> environment{"BRIVANE_PLATFORM=linux"};
        for (char** entry = environ; *entry; ++entry)
            if (std::string(*entry).rfind("BRIVANE_PLATFORM=", 0) != 0) environment.emplace_back(*entry);
        std::vector<char*> envp;
        for (auto& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string program = BRIVANE_CTL_PATH;
        std::string timeout = "--timeout", seconds = "120";
        char* argv[] = {program.data(), timeout.data(), seconds.data(), nullptr};
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(input[1]);
        close(output[1]);
        in_ = input[0];
        out_ = output[0];
    }

    ~CtlSession() {
        finish(std::chrono::seconds(10));
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (in_ >= 0) close(in_);
        if (out_ >= 0) close(out_);
        if (!errorsPath_.empty()) unlink(errorsPath_.c_str());
    }
    CtlSession(const CtlSession&) = delete;
    CtlSession& operator=(const CtlSession&) = delete;

    bool started() const { return pid_ > 0; }

    // The whole reply line as JSON; null (and a test failure) when none came in time.
    Json call(const std::string& method, const Json& params = Json::object(),
              std::chrono::seconds timeout = std::chrono::seconds(40)) {
        Json request{{"id", nextId_++}, {"method", method}, {"params", params}};
        std::string line = request.dump() + "\n";
        if (!sendAll(line)) {
            ADD_FAILURE() << "could not send " << method << "; brivane-ctl said: " << errors();
            return nullptr;
        }
        auto reply = readLine(timeout);
        if (!reply) {
            ADD_FAILURE() << "no reply to " << method << " " << params.dump() << "; brivane-ctl said: " << errors();
            return nullptr;
        }
        Json parsed = Json::parse(*reply, nullptr, false);
        if (parsed.is_discarded() || !parsed.is_object()) {
            ADD_FAILURE() << "the reply to " << method << " is not a JSON object: " << *reply;
            return nullptr;
        }
        EXPECT_EQ(parsed["id"], request["id"]) << *reply;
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
        if (in_ >= 0) {
            shutdown(in_, SHUT_WR);
        }
        if (pid_ <= 0) return exitStatus_;
        auto end = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        while (true) {
            pid_t done = waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                pid_ = -1;
                exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return exitStatus_;
            }
            if (done < 0 || std::chrono::steady_clock::now() >= end) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // What the client (and the helper it started) wrote to standard error.
    std::string errors() const {
        std::ifstream file(errorsPath_);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

private:
    bool sendAll(const std::string& bytes) {
        size_t sent = 0;
        while (in_ >= 0 && sent < bytes.size()) {
            ssize_t n = send(in_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            sent += size_t(n);
        }
        return sent == bytes.size();
    }

    std::optional<std::string> readLine(std::chrono::milliseconds timeout) {
        auto end = std::chrono::steady_clock::now() + timeout;
        while (true) {
            if (auto newline = buffer_.find('\n'); newline != std::string::npos) {
                std::string line = buffer_.substr(0, newline);
                buffer_.erase(0, newline + 1);
                return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (out_ < 0 || left.count() <= 0) return std::nullopt;
            pollfd ready{out_, POLLIN, 0};
            int polled = poll(&ready, 1, int(left.count()));
            if (polled < 0 && errno == EINTR) continue;
            if (polled <= 0) return std::nullopt;
            char chunk[65536];
            ssize_t n = read(out_, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return std::nullopt;  // the client has ended
            buffer_.append(chunk, size_t(n));
        }
    }

    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    std::string buffer_, errorsPath_;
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
