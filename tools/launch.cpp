/*
 * Starts child processes and exchanges newline-ended text with them over Unix sockets. spawn() is
 * the base: spawnConnected() gives it one end of a socket pair, while LineConnection::connect()
 * reaches a process that listens on a socket path. waitExit() polls hasExited(), which reaps the
 * child, so an exit status can be read only once. A LineConnection owns its descriptor, and waits
 * are measured on the steady clock, which changes to the system time do not move.
 */
#include "launch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

extern char** environ;

namespace brivane::client {

using Clock = std::chrono::steady_clock;

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/brivane-XXXXXX";
    // mkdtemp() writes the chosen name over the six X, so it needs the string's own writable
    // buffer. On failure path_ stays empty, which the destructor takes as nothing to remove.
    if (char* made = mkdtemp(pattern.data())) path_ = made;
}

TempDir::~TempDir() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string randomToken(size_t length) {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    int descriptor = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return {};
    std::string token;
    unsigned char byte;
    // A byte of 200 gives index 200 % 62 = 14, the letter o; 250 is dropped and another byte is
    // read. Keeping 248 to 255 would make the first eight letters come up five times in 256
    // instead of four.
    while (token.size() < length && ::read(descriptor, &byte, 1) == 1)
        if (byte < 248) token += alphabet[byte % 62];  // 248 = 4 * 62: no bias
    ::close(descriptor);
    // A failed read ends the loop early, and a short token is thrown away rather than passed off
    // as a full one.
    return token.size() == length ? token : std::string();
}

bool writePrivateFile(const std::string& path, std::string_view contents) {
    // The mode here applies only to a file being created; the fchmod() below narrows one that
    // already existed, before any contents go in.
    int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor < 0) return false;
    ::fchmod(descriptor, 0600);
    size_t done = 0;
    while (done < contents.size()) {
        ssize_t written = ::write(descriptor, contents.data() + done, contents.size() - done);
        if (written <= 0) break;
        done += size_t(written);
    }
    // close() stands first so that it runs after a short write too.
    return ::close(descriptor) == 0 && done == contents.size();
}

pid_t spawn(const std::vector<std::string>& arguments, const SpawnOptions& options) {
    if (arguments.empty()) return -1;
    std::map<std::string, std::string> environment;
    // An entry such as A=B=C splits at its first equals sign into A and B=C. The map keeps one
    // value per name, so an option replaces an inherited variable instead of adding a second one.
    for (char** entry = environ; *entry; ++entry) {
        std::string_view text(*entry);
        auto equals = text.find('=');
        if (equals != std::string_view::npos) environment[std::string(text.substr(0, equals))] = text.substr(equals + 1);
    }
    for (auto& [name, value] : options.environment) environment[name] = value;
    std::vector<std::string> environmentText;
    for (auto& [name, value] : environment) environmentText.push_back(name + "=" + value);

    // The pointers lead into the strings' own storage, so both vectors must stay alive and
    // unchanged until the spawn call returns. The null marks the end of each list.
    auto pointers = [](std::vector<std::string>& strings) {
        std::vector<char*> result;
        for (auto& s : strings) result.push_back(s.data());
        result.push_back(nullptr);
        return result;
    };
    std::vector<std::string> argumentText = arguments;
    auto argv = pointers(argumentText);
    auto envp = pointers(environmentText);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the child in the order they are added, so a path set below wins over the
    // socket for the same stream.
    if (options.stdioSocket >= 0) {
        posix_spawn_file_actions_adddup2(&actions, options.stdioSocket, 0);
        posix_spawn_file_actions_adddup2(&actions, options.stdioSocket, 1);
    }
    if (!options.stdinPath.empty()) posix_spawn_file_actions_addopen(&actions, 0, options.stdinPath.c_str(), O_RDONLY, 0);
    if (!options.stdoutPath.empty())
        posix_spawn_file_actions_addopen(&actions, 1, options.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!options.stderrPath.empty())
        posix_spawn_file_actions_addopen(&actions, 2, options.stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    int failed = options.searchPath ? posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data())
                                    : posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

// An exit with 3 gives 3; a process killed by signal 9 gives 128 + 9 = 137.
static int decodeStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// A failed waitpid() counts as ended but leaves *status untouched, so waitExit() then answers its
// initial -1.
bool hasExited(pid_t pid, int* status) {
    int raw = 0;
    pid_t result = ::waitpid(pid, &raw, WNOHANG);
    if (result == pid) {
        if (status) *status = decodeStatus(raw);
        return true;
    }
    return result < 0;  // not our child any more
}

std::optional<int> waitExit(pid_t pid, Milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
        int status = -1;
        if (hasExited(pid, &status)) return status;
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(Milliseconds(5));
    }
}

LineConnection::~LineConnection() { close(); }

LineConnection::LineConnection(LineConnection&& other) noexcept
    : descriptor_(other.descriptor_), buffer_(std::move(other.buffer_)) {
    // Without this both objects would close the same descriptor.
    other.descriptor_ = -1;
}

LineConnection& LineConnection::operator=(LineConnection&& other) noexcept {
    if (this != &other) {
        close();
        descriptor_ = other.descriptor_;
        buffer_ = std::move(other.buffer_);
        other.descriptor_ = -1;
    }
    return *this;
}

std::optional<LineConnection> LineConnection::connect(const std::string& socketPath, pid_t helper, Milliseconds timeout) {
    sockaddr_un address{};
    // The path needs room for a closing zero, which the zeroed address supplies: where sun_path
    // has 108 bytes, 107 is the longest path accepted.
    if (socketPath.size() >= sizeof address.sun_path) return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.data(), socketPath.size());
    auto deadline = Clock::now() + timeout;
    for (;;) {
        // Each attempt takes a new socket, as the state of one whose connect() failed is
        // unspecified.
        int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (descriptor < 0) return std::nullopt;
        if (::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return LineConnection(descriptor);
        ::close(descriptor);
        if (helper > 0) {
            // Looks without reaping, so the caller can still read the exit status.
            siginfo_t info{};
            // info starts zeroed, so si_pid stays 0 while the helper runs. A waitid() failure, as
            // for a process that is not our child, ends the attempts too.
            if (::waitid(P_PID, id_t(helper), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == helper)
                return std::nullopt;
        }
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(Milliseconds(5));
    }
}

bool LineConnection::send(std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t written = ::send(descriptor_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += size_t(written);
    }
    return true;
}

LineConnection::Read LineConnection::readLine(std::string& line, Milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
        auto newline = buffer_.find('\n');
        // Looking in the buffer first lets lines that arrived together be read one by one, even
        // with a timeout of 0 or after close(), which keeps buffer_.
        if (newline != std::string::npos) {
            line = buffer_.substr(0, newline);
            buffer_.erase(0, newline + 1);
            return Read::line;
        }
        if (descriptor_ < 0) return Read::closed;
        auto left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return Read::timeout;
        pollfd waiting{descriptor_, POLLIN, 0};
        int ready = ::poll(&waiting, 1, int(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) return Read::timeout;
        char chunk[65536];
        ssize_t count = ::recv(descriptor_, chunk, sizeof chunk, 0);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return Read::closed;
        buffer_.append(chunk, size_t(count));
    }
}

void LineConnection::endSending() {
    if (descriptor_ >= 0) ::shutdown(descriptor_, SHUT_WR);
}

std::optional<ConnectedChild> spawnConnected(const std::vector<std::string>& arguments, SpawnOptions options) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return std::nullopt;
    // options is a copy, so the caller's is unchanged. Our copy of this end is closed after the
    // spawn; while it stayed open, readLine() would never see the end of the stream when the child
    // ends.
    options.stdioSocket = pair[1];
    pid_t pid = spawn(arguments, options);
    ::close(pair[1]);
    if (pid < 0) {
        ::close(pair[0]);
        return std::nullopt;
    }
    return ConnectedChild{pid, LineConnection(pair[0])};
}

void LineConnection::close() {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
}

}  // namespace brivane::client
