// A client's session with a helper: starts one of its own (private folder,
// fresh token, socket; the simulated desktop when given a fixture) or joins a
// running one, authenticates, then sends requests one at a time. Shared by
// brivane-ctl and brivane-mcp.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "launch.h"

namespace brivane::client {

struct SessionOptions {
    std::string helper;     // the helper executable
    std::string fixture;    // a simulated desktop for the started helper; empty: none
    std::string socket;     // with tokenFile: a helper that is already running
    std::string tokenFile;
    Milliseconds replyTimeout{120000};
};

class HelperSession {
public:
    explicit HelperSession(SessionOptions options) : options_(std::move(options)) {}
    ~HelperSession() { finish(); }
    HelperSession(const HelperSession&) = delete;
    HelperSession& operator=(const HelperSession&) = delete;

    // Starts or joins the helper and authenticates; a sentence on failure.
    std::optional<std::string> start();
    // Sends one request (an "id" and "jsonrpc" are added when missing) and
    // returns the reply line; a sentence when there is none.
    //
    // When `cancelled` turns true while the reply is awaited, the call stops
    // waiting and answers with `cancelled` set; the request has reached the
    // helper and runs to its end there, and its reply is read and dropped
    // before the next request is sent.
    //
    // A helper of our own that ended (or stopped answering and was killed) is
    // started again once by the next call, which then says so in `restarted`.
    struct Reply {
        std::string line;                     // the reply as the helper wrote it
        std::optional<std::string> failure;   // why there is no reply
        std::optional<std::string> restarted; // why a new helper was started before this request
        bool cancelled = false;
    };
    Reply call(nlohmann::json request, const std::atomic<bool>* cancelled = nullptr);
    // Closes the connection and waits for a helper of our own to end (it ends
    // by itself); kills it after 5 s. A sentence when it did not end cleanly.
    std::optional<std::string> finish();
    // The helper's version, from its authentication reply.
    const std::string& helperVersion() const { return version_; }

private:
    // Adds how the helper ended, when it did.
    std::string helperGone(const std::string& message);
    enum class Wait { line, closed, timeout, cancelled };
    Wait waitLine(std::string& line, const std::atomic<bool>* cancelled);
    // Reads and drops the reply to a request given up on; false when it did not come.
    bool settleOwed(const std::atomic<bool>* cancelled, bool& wasCancelled);
    // Marks the helper as lost for `reason`, killing one of our own that still runs.
    void lose(const std::string& reason);
    std::optional<std::string> restart();

    SessionOptions options_;
    TempDir folder_;
    pid_t helper_ = -1;
    LineConnection connection_;
    int64_t nextId_ = 1;
    bool finished_ = false;
    std::string version_;
    std::optional<nlohmann::json> owed_;  // the id of a request whose reply is still to come
    std::optional<std::string> lost_;     // why the helper is no longer there
};

// A program's sibling in its own folder (the helper beside the client).
std::string besideSelf(const std::string& name);

}  // namespace brivane::client
