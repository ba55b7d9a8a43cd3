/*
 * Runs the real helper program as a child process on the simulated platform and talks to it in
 * JSON lines over a socket. A private folder holds the socket, token, fixture and captured output
 * of one run. Launching must come first, then connecting, then the token, and only then requests;
 * the first constructor can do all of this, while the second only launches. Failures are recorded
 * as test failures and shown to the caller as null or empty values. The process id and the stored
 * exit status decide whether there is still a process to wait for or kill.
 */
#include "support/helper_process.h"

#include <signal.h>

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace brivane::test {

std::string fixturePath(const std::string& name) { return std::string(BRIVANE_FIXTURES_DIR) + "/" + name; }

// A file that can't be opened reads as empty text, so failure messages can quote the output even
// if the helper never started.
static std::string readWhole(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

HelperProcess::HelperProcess(const HelperOptions& options) {
    socketPath_ = folder_.path() + "/helper.sock";
    tokenFile_ = folder_.path() + "/token";
    token_ = client::randomToken(64);
    // The file must exist before the launch, which passes its path to the helper. It ends in a
    // line feed, which token_ itself leaves out.
    client::writePrivateFile(tokenFile_, token_ + "\n");
    launch({"--socket", socketPath_, "--token-file", tokenFile_}, options);
    if (!options.connect) return;
    if (!connect()) {
        // ADD_FAILURE is used because the fatal ASSERT macros return from the function, which a
        // constructor doesn't allow.
        ADD_FAILURE() << "could not connect to the helper; its stderr: " << stderrText();
        return;
    }
    if (options.authenticate) {
        auto reply = authenticate();
        if (!reply) ADD_FAILURE() << "the helper did not answer the token";
    }
}

// For tests that choose the command line themselves. The socket path is picked out of the
// arguments so that connect() can be called later; the first occurrence of an option wins, and an
// option in last place has no value to take.
HelperProcess::HelperProcess(const std::vector<std::string>& arguments, const HelperOptions& options) {
    for (size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == "--socket" && socketPath_.empty()) socketPath_ = arguments[i + 1];
        if (arguments[i] == "--token-file" && tokenFile_.empty()) tokenFile_ = arguments[i + 1];
    }
    launch(arguments, options);
}

void HelperProcess::launch(const std::vector<std::string>& arguments, const HelperOptions& options) {
    client::SpawnOptions spawnOptions;
    // The desktop variable is set even without a fixture, so a value in the tester's own
    // environment doesn't reach the helper.
    spawnOptions.environment = {{"BRIVANE_PLATFORM", "sim"}, {"BRIVANE_SIM_DESKTOP", ""}};
    std::string fixture = options.fixtureFile;
    // A fixture file takes precedence; the text is written out only when no file is named.
    if (fixture.empty() && !options.fixtureText.empty()) {
        fixture = folder_.path() + "/desktop.json";
        client::writePrivateFile(fixture, options.fixtureText);
    }
    if (!fixture.empty()) spawnOptions.environment["BRIVANE_SIM_DESKTOP"] = fixture;
    // Applied last, so a test can override the platform and the fixture set above.
    for (auto& [name, value] : options.environment) spawnOptions.environment[name] = value;
    spawnOptions.stdoutPath = folder_.path() + "/stdout";
    spawnOptions.stderrPath = folder_.path() + "/stderr";
    std::vector<std::string> command{BRIVANE_HELPER_PATH};
    command.insert(command.end(), arguments.begin(), arguments.end());
    pid_ = client::spawn(command, spawnOptions);
    if (pid_ < 0) ADD_FAILURE() << "could not start " << BRIVANE_HELPER_PATH;
}

HelperProcess::~HelperProcess() {
    connection_.close();
    kill();
}

// The current connection is replaced only once a new one is made, so a failed attempt leaves it
// alone.
bool HelperProcess::connect(std::chrono::milliseconds timeout) {
    auto connection = client::LineConnection::connect(socketPath_, pid_, timeout);
    if (!connection) return false;
    connection_ = std::move(*connection);
    return true;
}

// Empty means that the token couldn't be sent or no line came back. A line that isn't JSON gives a
// discarded value instead of an exception.
std::optional<Json> HelperProcess::authenticate() {
    if (!send(Json{{"token", token_}}.dump() + "\n")) return std::nullopt;
    auto line = readLine();
    if (!line) return std::nullopt;
    return Json::parse(*line, nullptr, false);
}

// Takes the next line as the reply and checks its id, so a line left unread by an earlier request
// shows up as a mismatch.
Json HelperProcess::call(const std::string& method, const Json& params) {
    int64_t id = nextId_++;
    if (!send(Json{{"id", id}, {"method", method}, {"params", params}}.dump() + "\n")) {
        ADD_FAILURE() << "could not send " << method;
        return nullptr;
    }
    auto line = readLine();
    if (!line) {
        ADD_FAILURE() << "no reply to " << method << "; helper stderr: " << stderrText();
        return nullptr;
    }
    Json reply = Json::parse(*line, nullptr, false);
    EXPECT_EQ(reply.value("id", Json()), id) << *line;
    return reply;
}

// An error reply counts as a failure here; tests that expect one need call().
Json HelperProcess::result(const std::string& method, const Json& params) {
    Json reply = call(method, params);
    if (!reply.is_object() || !reply.contains("result")) {
        ADD_FAILURE() << method << " failed: " << reply.dump();
        return nullptr;
    }
    return reply["result"];
}

bool HelperProcess::send(const std::string& bytes) { return connection_.send(bytes); }

std::optional<std::string> HelperProcess::readLine(std::chrono::milliseconds timeout) {
    std::string line;
    if (connection_.readLine(line, timeout) != client::LineConnection::Read::line) return std::nullopt;
    return line;
}

// A line that arrives during the wait is consumed and counts as still open, and so does a timeout.
bool HelperProcess::connectionClosed(std::chrono::milliseconds timeout) {
    std::string line;
    return connection_.readLine(line, timeout) == client::LineConnection::Read::closed;
}

void HelperProcess::closeConnection() { connection_.close(); }

// Once known, the exit status is kept and later calls return it without waiting again.
std::optional<int> HelperProcess::waitExit(std::chrono::milliseconds timeout) {
    if (!exitStatus_ && pid_ > 0) exitStatus_ = client::waitExit(pid_, timeout);
    return exitStatus_;
}

// Also stores the exit status when it finds that the process has ended.
bool HelperProcess::running() {
    if (exitStatus_ || pid_ <= 0) return false;
    int status = -1;
    if (client::hasExited(pid_, &status)) exitStatus_ = status;
    return !exitStatus_;
}

void HelperProcess::kill() {
    // This guard also covers a failed start: with a process id of -1, the system's kill would
    // signal every process it may reach.
    if (!running()) return;
    ::kill(pid_, SIGKILL);
    // Waits for the end, so the process is gone before its folder is.
    waitExit(10s);
}

std::string HelperProcess::stdoutText() const { return readWhole(folder_.path() + "/stdout"); }
std::string HelperProcess::stderrText() const { return readWhole(folder_.path() + "/stderr"); }

}  // namespace brivane::test
