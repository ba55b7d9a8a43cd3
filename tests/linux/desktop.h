// Shared pieces of the backend tests: the one backend of the test process,
// real applications started and stopped per test, and bounded searches.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ax/readers.h"
#include "platform/linux/backend.h"
#include "launch.h"

namespace brivane::linux_test {

using platform::Element;
using platform::Pid;

// The backend, made once; null when no desktop session is reachable.
inline platform::Platform* desktop() {
    static std::unique_ptr<platform::Platform> backend = [] {
        std::string error;
        return platform::linux_backend::desktopReachable() ? platform::linux_backend::make(error) : nullptr;
    }();
    return backend.get();
}

#define REQUIRE_DESKTOP()                                                          \
    if (!::brivane::linux_test::desktop()) GTEST_SKIP() << "no desktop session: run inside scripts/desktop-session.sh"

// Polls `ready` every 50 ms until it holds or `seconds` pass.
inline bool waitFor(const std::function<bool()>& ready, double seconds = 10) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return ready();
}

// A real application for the length of one test.
class RunningProgram {
public:
    explicit RunningProgram(const std::vector<std::string>& argv) {
        client::SpawnOptions options;
        options.searchPath = true;
        pid_ = std::max<pid_t>(client::spawn(argv, options), 0);
    }
    ~RunningProgram() { stop(); }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    Pid pid() const { return pid_; }
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGCONT);
        kill(pid_, SIGTERM);
        int status;
        for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (waitpid(pid_, &status, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        pid_ = 0;
    }
    // Its first window, once the application shows one on the accessibility bus.
    std::optional<Element> firstWindow(double seconds = 15) {
        std::optional<Element> window;
        waitFor(
            [&] {
                auto windows = ax::windows(desktop()->accessibility(), pid_);
                if (!windows.empty()) window = windows.front();
                return window.has_value();
            },
            seconds);
        return window;
    }

private:
    pid_t pid_ = 0;
};

// Ends, with the test, a process that something else started (a launch).
struct TerminateAtEnd {
    Pid pid;
    ~TerminateAtEnd() {
        if (pid > 0) kill(pid, SIGTERM);
    }
};

// Where the test programs, the helper and its client are: the build's own
// folder, or a copy named by BRIVANE_TEST_BIN_DIR (an ordinary user's run
// cannot always reach the build).
inline std::string testBinDir() {
    const char* copy = std::getenv("BRIVANE_TEST_BIN_DIR");
    return copy && *copy ? copy : BRIVANE_TEST_APPS_DIR;
}
inline std::string testApp(const std::string& name) { return testBinDir() + "/brivane-test-" + name; }
inline std::string ctlPath() { return testBinDir() + "/brivane-ctl"; }

// The first of `lines` that a read's text does not hold after the one
// before it; nothing when they all follow in that order.
inline std::optional<std::string> outOfOrder(const std::string& text, std::initializer_list<const char*> lines) {
    size_t from = 0;
    for (const char* line : lines) {
        size_t at = text.find(line, from);
        if (at == std::string::npos) return line;
        from = at + 1;
    }
    return std::nullopt;
}

// Depth-first search through AXChildren, bounded in depth and count.
inline std::optional<Element> findElement(const Element& root, const std::function<bool(const Element&)>& match,
                                          int maxDepth = 40) {
    auto& ax = desktop()->accessibility();
    int visited = 0;
    std::function<std::optional<Element>(const Element&, int)> walk = [&](const Element& node, int depth)
        -> std::optional<Element> {
        if (match(node)) return node;
        if (depth >= maxDepth || ++visited > 5000) return std::nullopt;
        for (const auto& child : ax::children(ax, node))
            if (auto found = walk(child, depth + 1)) return found;
        return std::nullopt;
    };
    return walk(root, 0);
}

inline std::function<bool(const Element&)> hasRoleAndTitle(std::string role, std::string title) {
    return [role, title](const Element& e) {
        auto& ax = desktop()->accessibility();
        return ax::text(ax, e, "AXRole") == role && ax::text(ax, e, "AXTitle") == title;
    };
}

}  // namespace brivane::linux_test
