// Runs the real helper executable for end-to-end tests: a private folder
// with the token file and the socket, a connection, the handshake, and
// requests. Every read has a timeout, so a broken helper fails a test
// instead of hanging it.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "launch.h"

namespace brivane::test {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// A fixture file in tests/fixtures.
std::string fixturePath(const std::string& name);

struct HelperOptions {
    std::string fixtureFile;  // path of a desktop fixture; empty: see fixtureText
    std::string fixtureText;  // written to a file in the private folder; both empty: the demo desktop
    std::map<std::string, std::string> environment;
    bool connect = true;       // connect once the helper listens
    bool authenticate = true;  // and send the token
};

class HelperProcess {
public:
    // Starts the helper with --socket and --token-file in its private folder.
    explicit HelperProcess(const HelperOptions& options = {});
    // Starts it with exactly these arguments (after the program path); the
    // environment still selects the simulated desktop. The socket path and
    // token file are taken from the arguments; nothing connects.
    HelperProcess(const std::vector<std::string>& arguments, const HelperOptions& options);
    // Kills the helper if it still runs, and removes the folder.
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // The reply to one request with a fresh numeric "id"; null (and a test
    // failure) when no reply came in time.
    Json call(const std::string& method, const Json& params = Json::object());
    // The "result" of a request, failing the test when it answered an error.
    Json result(const std::string& method, const Json& params = Json::object());

    bool connect(std::chrono::milliseconds timeout = 10s);
    // Sends {"token": ...} and returns the authentication reply.
    std::optional<Json> authenticate();
    bool send(const std::string& bytes);
    // The next reply line, or nothing after the timeout or at the end of the stream.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout = 10s);
    // Whether the helper closed the connection (no further line) within the timeout.
    bool connectionClosed(std::chrono::milliseconds timeout = 10s);
    void closeConnection();

    std::optional<int> waitExit(std::chrono::milliseconds timeout = 10s);
    bool running();
    void kill();

    std::string stdoutText() const;
    std::string stderrText() const;
    const std::string& folder() const { return folder_.path(); }
    const std::string& socketPath() const { return socketPath_; }
    const std::string& tokenFile() const { return tokenFile_; }
    const std::string& token() const { return token_; }
    pid_t pid() const { return pid_; }

private:
    void launch(const std::vector<std::string>& arguments, const HelperOptions& options);

    client::TempDir folder_;
    std::string socketPath_, tokenFile_, token_;
    pid_t pid_ = -1;
    std::optional<int> exitStatus_;
    client::LineConnection connection_;
    int64_t nextId_ = 1;
};

}  // namespace brivane::test
