// Starting a helper and talking to it: shared by the reference client and
// the end-to-end test harness.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brivane::client {

using Milliseconds = std::chrono::milliseconds;

// A private (0700) temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    explicit operator bool() const { return !path_.empty(); }

private:
    std::string path_;
};

// A fresh secret of `length` letters and digits from /dev/urandom; empty on failure.
std::string randomToken(size_t length = 64);
// Creates or replaces a file readable only by its owner.
bool writePrivateFile(const std::string& path, std::string_view contents);

struct SpawnOptions {
    std::map<std::string, std::string> environment;  // added to (or replacing) the inherited one
    std::string stdinPath;                           // empty: inherited
    std::string stdoutPath;                          // empty: inherited
    std::string stderrPath;                          // empty: inherited
    int stdioSocket = -1;  // a socket that becomes both standard input and output (before the paths)
    bool searchPath = false;  // arguments[0] may be a name looked up in PATH
};
// Starts the program (arguments[0] is its path, or its name with searchPath); -1 on failure.
pid_t spawn(const std::vector<std::string>& arguments, const SpawnOptions& options = {});

// The exit status, 128 + the signal number for a killed process, or nothing
// when it is still running after the timeout.
std::optional<int> waitExit(pid_t pid, Milliseconds timeout);
// Whether the process has ended (it is reaped when it has).
bool hasExited(pid_t pid, int* status = nullptr);

// One connected socket read and written as lines.
class LineConnection {
public:
    enum class Read { line, closed, timeout };

    LineConnection() = default;
    explicit LineConnection(int descriptor) : descriptor_(descriptor) {}
    ~LineConnection();
    LineConnection(LineConnection&& other) noexcept;
    LineConnection& operator=(LineConnection&& other) noexcept;

    // Retries until the helper listens, it has exited, or the time is up.
    static std::optional<LineConnection> connect(const std::string& socketPath, pid_t helper, Milliseconds timeout);

    bool connected() const { return descriptor_ >= 0; }
    bool send(std::string_view bytes);
    // Ends what we send; the other end reads the end of its input.
    void endSending();
    // The next line without its newline.
    Read readLine(std::string& line, Milliseconds timeout);
    void close();

private:
    int descriptor_ = -1;
    std::string buffer_;
};

// A program whose standard input and output are one line connection (a
// socket pair, so that writing to a program that has ended fails instead of
// raising SIGPIPE). Standard error follows `options`.
struct ConnectedChild {
    pid_t pid = -1;
    LineConnection connection;
};
std::optional<ConnectedChild> spawnConnected(const std::vector<std::string>& arguments, SpawnOptions options = {});

}  // namespace brivane::client
