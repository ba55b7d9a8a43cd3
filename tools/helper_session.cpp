/*
 * Carries requests to a helper process over a socket, one line out and one line back. A session
 * has to be started before the first call; after that each call first settles what earlier ones
 * left behind: a lost helper is replaced if it was our own, and the reply to a cancelled request
 * is read and dropped. The process id is -1 when there is no child to wait for, so code that has
 * collected its exit resets it. There is no locking here, so calls must not overlap.
 */
#include "helper_session.h"

#include <signal.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace brivane::client {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// Follows the Linux link to the running executable, so the result depends on neither the working
// folder nor how the program was called. If the link cannot be read, the bare name is returned.
std::string besideSelf(const std::string& name) {
    std::error_code error;
    auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return name;
    return (self.parent_path() / name).string();
}

// Also run again by restart(), so it must work a second time: the folder is reused, while the
// token is made anew.
std::optional<std::string> HelperSession::start() {
    std::string token;
    std::string socketPath = options_.socket;
    if (!socketPath.empty()) {
        std::ifstream file(options_.tokenFile, std::ios::binary);
        if (!file) return "cannot read the token file " + options_.tokenFile;
        std::stringstream text;
        text << file.rdbuf();
        // An editor or echo often leaves a newline at the end of the file, and it would otherwise
        // become part of the token.
        token = text.str();
        while (!token.empty() && std::isspace(static_cast<unsigned char>(token.back()))) token.pop_back();
    } else {
        if (!folder_) return "cannot create a private temporary folder";
        token = randomToken(64);
        if (token.empty()) return "cannot read random bytes for the token";
        // The token is handed over in a file because command-line arguments show up in the process
        // list.
        std::string tokenFile = folder_.path() + "/token";
        if (!writePrivateFile(tokenFile, token)) return "cannot write the token file";
        socketPath = folder_.path() + "/helper.sock";
        SpawnOptions spawnOptions;
        if (!options_.fixture.empty()) {
            // A fixture always means the simulated desktop, whatever the environment says.
            spawnOptions.environment["BRIVANE_PLATFORM"] = "sim";
            // A relative path is resolved against our own working folder before the helper gets
            // it.
            spawnOptions.environment["BRIVANE_SIM_DESKTOP"] = std::filesystem::absolute(options_.fixture).string();
        }
        spawnOptions.stdoutPath = "/dev/null";  // the helper never writes there; keep ours for replies
        helper_ = spawn({options_.helper, "--socket", socketPath, "--token-file", tokenFile}, spawnOptions);
        if (helper_ < 0) return "cannot start the helper " + options_.helper;
    }
    auto connection = LineConnection::connect(socketPath, helper_, 10s);
    if (!connection) return helperGone("the helper is not listening at " + socketPath);
    connection_ = std::move(*connection);

    if (!connection_.send(Json{{"token", token}}.dump() + "\n")) return "cannot send the token";
    std::string line;
    switch (connection_.readLine(line, 10s)) {
        case LineConnection::Read::closed:
            return helperGone("the helper refused the connection (it closed before the authentication reply)");
        case LineConnection::Read::timeout:
            return "no authentication reply within 10 s";
        case LineConnection::Read::line:
            break;
    }
    Json reply = Json::parse(line, nullptr, false);
    // A line that is not JSON parses to a discarded value, which is no object, so it ends here as
    // well.
    if (!reply.is_object() || !reply.contains("result") || !reply["result"].value("authenticated", false))
        return "unexpected authentication reply: " + line;
    if (reply["result"].contains("version") && reply["result"]["version"].is_string()) version_ = reply["result"]["version"];
    return std::nullopt;
}

// The deadline is set once, so the slices together last no longer than the reply timeout.
// Cancellation is checked first and wins when both apply. With 20 ms left the last slice is 20 ms,
// not 50; without a flag to watch, a single read may use all the time left.
HelperSession::Wait HelperSession::waitLine(std::string& line, const std::atomic<bool>* cancelled) {
    // Short slices, so that a cancellation is noticed within one of them.
    constexpr Milliseconds slice{50};
    auto deadline = std::chrono::steady_clock::now() + options_.replyTimeout;
    for (;;) {
        if (cancelled && cancelled->load()) return Wait::cancelled;
        auto left = std::chrono::duration_cast<Milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return Wait::timeout;
        switch (connection_.readLine(line, std::min(left, cancelled ? slice : left))) {
            case LineConnection::Read::line: return Wait::line;
            case LineConnection::Read::closed: return Wait::closed;
            case LineConnection::Read::timeout: break;
        }
    }
}

namespace {
// Compares JSON values, so the number 7 does not match the string "7". An unreadable line matches
// nothing.
bool hasId(const std::string& line, const Json& id) {
    Json reply = Json::parse(line, nullptr, false);
    return reply.is_object() && reply.contains("id") && reply["id"] == id;
}
}  // namespace

// The owed reply is forgotten because it cannot arrive on a closed connection.
void HelperSession::lose(const std::string& reason) {
    lost_ = reason;
    owed_.reset();
    connection_.close();
    if (helper_ > 0) {
        // Collects a helper that has already ended before thinking of a kill: once its exit has
        // been collected, the system may give the same process id to another program.
        if (!waitExit(helper_, 0ms)) {
            ::kill(helper_, SIGKILL);
            waitExit(helper_, 5s);
        }
        helper_ = -1;
    }
}

// Drops lines until the one with the owed id arrives. If this wait is itself cancelled, the id is
// kept and the next call carries on waiting for it.
bool HelperSession::settleOwed(const std::atomic<bool>* cancelled, bool& wasCancelled) {
    std::string line;
    while (owed_) {
        switch (waitLine(line, cancelled)) {
            case Wait::line:
                if (hasId(line, *owed_)) owed_.reset();
                break;
            case Wait::cancelled:
                wasCancelled = true;
                return false;
            case Wait::closed:
                lose(helperGone("the connection closed while a cancelled request was still running"));
                return false;
            case Wait::timeout:
                lose("a cancelled request did not end within " + std::to_string(options_.replyTimeout.count() / 1000) +
                     " s, so the helper was stopped");
                return false;
        }
    }
    return true;
}

std::optional<std::string> HelperSession::restart() {
    connection_.close();
    // After lose() there is no process left here; one can remain from an earlier restart that
    // launched a helper but failed before it was ready.
    if (helper_ > 0) {
        ::kill(helper_, SIGKILL);
        waitExit(helper_, 5s);
        helper_ = -1;
    }
    std::error_code ignored;
    // A socket file left by the old helper would keep the new one from binding to the same path.
    std::filesystem::remove(folder_.path() + "/helper.sock", ignored);
    auto failure = start();
    // The reason is cleared only on success, so after a failed restart the next call tries again.
    if (!failure) lost_.reset();
    return failure;
}

HelperSession::Reply HelperSession::call(Json request, const std::atomic<bool>* cancelled) {
    if (!request.contains("id")) request["id"] = nextId_++;
    if (!request.contains("jsonrpc")) request["jsonrpc"] = "2.0";
    std::string method = request.value("method", "");
    Reply reply;
    if (lost_) {
        // Only a helper of our own can be started again.
        if (!options_.socket.empty() || finished_) return {"", *lost_};
        std::string why = *lost_;
        if (auto failure = restart()) return {"", why + "; a new helper did not start: " + *failure};
        reply.restarted = why;
    }
    if (!connection_.connected()) return {"", "not connected to the helper"};
    bool wasCancelled = false;
    // Has to come before sending: the reply below is taken as the next line without a look at its
    // id, so an older reply still on its way would be mistaken for this one.
    if (!settleOwed(cancelled, wasCancelled)) {
        // This request was not sent, so unlike a cancellation further down it leaves no reply
        // owed.
        if (wasCancelled) return {"", "cancelled", reply.restarted, true};
        return {"", *lost_, reply.restarted};
    }
    // Invalid UTF-8 is replaced in the output; by default dump() would throw on it.
    if (!connection_.send(request.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n")) {
        lose(helperGone("the connection closed while sending " + method));
        return {"", *lost_, reply.restarted};
    }
    std::string line;
    switch (waitLine(line, cancelled)) {
        case Wait::closed:
            lose(helperGone("the connection closed before the reply to " + method));
            return {"", *lost_, reply.restarted};
        case Wait::timeout:
            lose("no reply to " + method + " within " + std::to_string(options_.replyTimeout.count() / 1000) +
                 " s, so the helper was stopped");
            return {"", *lost_, reply.restarted};
        case Wait::cancelled:
            owed_ = request["id"];
            return {"", "cancelled", reply.restarted, true};
        case Wait::line:
            break;
    }
    reply.line = std::move(line);
    return reply;
}

// Gives a child 200 ms to exit, as the connection may close slightly before the process ends. When
// it has ended, its id is cleared so that lose() and finish() do not wait for it again.
std::string HelperSession::helperGone(const std::string& message) {
    if (helper_ <= 0) return message;
    auto status = waitExit(helper_, 200ms);
    if (!status) return message;
    helper_ = -1;
    return message + " (the helper exited with status " + std::to_string(*status) + ")";
}

// Does its work once, so the destructor may call it again after an explicit call.
std::optional<std::string> HelperSession::finish() {
    if (finished_) return std::nullopt;
    finished_ = true;
    // Closing comes before the wait because it is the signal for the helper to end; the other way
    // round, the wait would run its full 5 s.
    connection_.close();
    if (helper_ <= 0) return std::nullopt;
    auto ended = waitExit(helper_, 5s);
    pid_t helper = helper_;
    helper_ = -1;
    if (!ended) {
        ::kill(helper, SIGKILL);
        waitExit(helper, 5s);
        return "the helper did not end after the connection closed; killed it";
    }
    if (*ended != 0) return "the helper exited with status " + std::to_string(*ended);
    return std::nullopt;
}

}  // namespace brivane::client
