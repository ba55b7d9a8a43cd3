// A window read as a client sees it: the real helper on a simulated desktop
// holding one window of 3000 shown elements, its socket, the handshake, then
// "get_window_state" requests one at a time, with "diff" and without; wall
// time from the request's first byte written to its reply's last byte read
// (read whole, not parsed). In the same run, alternating with it, the same
// read inside this process (render, change report, serialising: what
// render_bench times), so the ratio is taken on the same machine state.
//   socket_read_bench [--threaded] [requests per round] [rounds] [helper program, to compare builds]
// The helper always runs more than one thread; this process runs one unless
// --threaded starts an idle second one. In a process of one thread the C++
// library counts shared references without atomic operations and the C
// library skips some locking, so the in-process rows run faster than the
// same code in the helper: --threaded puts them on the helper's footing.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_window.h"
#include "core/context.h"
#include "service/session.h"
#include "launch.h"
#include "timing.h"

namespace {

using namespace brivane;
using namespace brivane::client;
using namespace std::chrono_literals;
using bench::Clock;

constexpr int elements = 3000;

// Reads one reply line whole, looking only at the bytes that are new.
class ReplyReader {
public:
    explicit ReplyReader(int descriptor) : descriptor_(descriptor), chunk_(size_t(1) << 20) {}
    // The reply's size in bytes, or 0 when the connection ended.
    size_t readLine() {
        size_t size = 0;
        for (;;) {
            if (held_ > 0) {
                auto* newline = static_cast<char*>(std::memchr(chunk_.data() + start_, '\n', held_));
                if (newline) {
                    size_t taken = size_t(newline - (chunk_.data() + start_)) + 1;
                    start_ += taken;
                    held_ -= taken;
                    return size + taken;
                }
                size += held_;
            }
            start_ = held_ = 0;
            ssize_t count = ::recv(descriptor_, chunk_.data(), chunk_.size(), 0);
            if (count <= 0) return 0;
            held_ = size_t(count);
        }
    }

private:
    int descriptor_;
    std::vector<char> chunk_;
    size_t start_ = 0, held_ = 0;
};

bool sendAll(int descriptor, const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        ssize_t sent = ::send(descriptor, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        at += size_t(sent);
    }
    return true;
}

// Connects once the helper listens; -1 when it ended or never did.
int connectTo(const std::string& path, pid_t helper) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    for (int attempt = 0; attempt < 1000 && !hasExited(helper); ++attempt) {
        int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return descriptor;
        ::close(descriptor);
        ::usleep(10000);
    }
    return -1;
}

// CPU time of this thread, or of another process by its CPU clock.
double cpuUs(clockid_t clock = CLOCK_THREAD_CPUTIME_ID) {
    timespec now{};
    ::clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) * 1e-3;
}

// Wall and CPU time of each request; the CPU time is the serving side's.
struct Series {
    std::vector<double> us, cpu;
    size_t bytes = 0;
    double perElement() const { return bench::median(us) / elements; }
    double cpuPerElement() const { return bench::median(cpu) / elements; }
};

// A second thread that only waits, for as long as the object lives.
class IdleThread {
public:
    IdleThread() : thread_([this] {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return finished_; });
    }) {}
    ~IdleThread() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool finished_ = false;
    std::thread thread_;  // last: started once the rest is ready
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> given;
    bool threaded = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--threaded") threaded = true;
        else given.emplace_back(argv[i]);
    }
    int requests = given.size() > 0 ? std::atoi(given[0].c_str()) : 30;
    int rounds = given.size() > 1 ? std::atoi(given[1].c_str()) : 10;
    std::string program = given.size() > 2 ? given[2] : BRIVANE_HELPER_PATH;
    std::optional<IdleThread> idle;
    if (threaded) idle.emplace();
    TempDir folder;
    std::string fixturePath = folder.path() + "/window.json", tokenPath = folder.path() + "/token",
                socketPath = folder.path() + "/helper.sock", token = randomToken(64);
    std::ofstream(fixturePath) << bench::benchWindowFixture(elements).dump();
    writePrivateFile(tokenPath, token);
    SpawnOptions options;
    options.environment = {{"BRIVANE_PLATFORM", "sim"}, {"BRIVANE_SIM_DESKTOP", fixturePath}};
    pid_t helper = spawn({program, "--socket", socketPath, "--token-file", tokenPath}, options);
    int descriptor = connectTo(socketPath, helper);
    ReplyReader reader(descriptor);
    if (descriptor < 0 || !sendAll(descriptor, "{\"token\":\"" + token + "\"}\n") || reader.readLine() == 0)
        return std::fprintf(stderr, "socket_read_bench: the helper did not start\n"), 1;

    const std::string diffRequest =
        R"({"id":1,"method":"get_window_state","params":{"pid":1,"max_elements":3000,"diff":true}})" "\n";
    const std::string wholeRequest =
        R"({"id":2,"method":"get_window_state","params":{"pid":1,"max_elements":3000}})" "\n";
    clockid_t helperClock{};
    if (::clock_getcpuclockid(helper, &helperClock) != 0) helperClock = CLOCK_THREAD_CPUTIME_ID;
    auto timeRequests = [&](const std::string& request, Series& series) {
        for (int i = 0; i < requests; ++i) {
            double cpu = cpuUs(helperClock);
            auto start = Clock::now();
            if (!sendAll(descriptor, request)) return false;
            size_t bytes = reader.readLine();
            if (bytes == 0) return false;
            series.us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            series.cpu.push_back(cpuUs(helperClock) - cpu);
            series.bytes = bytes;
        }
        return true;
    };

    bench::InProcessRead inProcess(elements);
    if (inProcess.shown() != elements) return std::fprintf(stderr, "socket_read_bench: the window is not the intended size\n"), 1;
    // The whole request in this process, without the socket: parsing, the
    // method on its own desktop and registry, the reply line.
    auto desktop = std::make_unique<platform::sim::Desktop>(bench::benchWindowFixture(elements));
    core::Context context(*desktop);
    size_t sessionReply = 0;
    service::Session session(context, "t", [&](const std::string& line) { sessionReply = line.size(); });
    session.receive("{\"token\":\"t\"}\n");
    auto sessionRequest = [&](const std::string& request, Series& series) {
        double cpu = cpuUs();
        auto start = Clock::now();
        session.receive(request);
        series.us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        series.cpu.push_back(cpuUs() - cpu);
        series.bytes = sessionReply;
    };
    Series local, diff, whole, sessionDiff, sessionWhole;
    // Warm-up: the helper's first read numbers every element.
    for (int i = 0; i < 5; ++i) inProcess.once();
    for (int i = 0; i < 5; ++i) sessionRequest(diffRequest, sessionDiff);
    sessionDiff.us.clear();
    Series warm;
    if (!timeRequests(diffRequest, warm) || !timeRequests(wholeRequest, warm))
        return std::fprintf(stderr, "socket_read_bench: the helper stopped answering\n"), 1;
    // The three take turns, so a change in the machine's load meets all of them.
    for (int r = 0; r < rounds; ++r) {
        for (int i = 0; i < requests; ++i) {
            double cpu = cpuUs();
            auto start = Clock::now();
            local.bytes = inProcess.once().size();
            local.us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            local.cpu.push_back(cpuUs() - cpu);
        }
        for (int i = 0; i < requests; ++i) sessionRequest(diffRequest, sessionDiff);
        for (int i = 0; i < requests; ++i) sessionRequest(wholeRequest, sessionWhole);
        if (!timeRequests(diffRequest, diff) || !timeRequests(wholeRequest, whole))
            return std::fprintf(stderr, "socket_read_bench: the helper stopped answering\n"), 1;
    }
    ::shutdown(descriptor, SHUT_WR);
    waitExit(helper, 10s);
    ::close(descriptor);

    std::printf("a %d-element simulated window, %d rounds of %d requests each; medians per request, per element%s\n",
                elements, rounds, requests, threaded ? "; this process with a second thread" : "");
    std::printf("%-36s %8s %8s %12s\n", "", "wall us", "CPU us", "reply bytes");
    auto row = [](const char* name, const Series& series) {
        std::printf("%-36s %8.2f %8.2f %12zu\n", name, series.perElement(), series.cpuPerElement(), series.bytes);
    };
    row("read in process (render_bench's)", local);
    row("request in process, \"diff\": true", sessionDiff);
    row("request in process, whole text", sessionWhole);
    row("socket, \"diff\": true", diff);
    row("socket, whole text", whole);
    std::printf("socket / read in process, wall: diff %.2fx, whole %.2fx; CPU: diff %.2fx, whole %.2fx\n",
                diff.perElement() / local.perElement(), whole.perElement() / local.perElement(),
                diff.cpuPerElement() / local.cpuPerElement(), whole.cpuPerElement() / local.cpuPerElement());
    return 0;
}
