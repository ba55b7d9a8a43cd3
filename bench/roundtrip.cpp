// Request round trip: "status" to the real helper over its socket, next to
// a bare line-echo server on the same kind of socket in the same run, so the
// ratio shows what the helper adds on top of the socket itself.
//   roundtrip [sequential requests] [pipelined requests]
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launch.h"

namespace {

using namespace brivane::client;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The raw literal stops before the separate "\n", so the request ends in a real line feed; without
// it the echo server would buffer the bytes and never reply.
const std::string request = R"({"id":1,"method":"status"})" "\n";

struct Figures {
    double medianUs = 0, p99Us = 0, pipelinedPerSecond = 0;
};

// Samples of one server, gathered over several rounds.
struct Samples {
    std::vector<double> sequentialUs;
    int pipelined = 0;
    double pipelinedSeconds = 0;

    // Sorts the samples in place, so their arrival order is lost. With 5000 samples the median is
    // read at index 2500 and p99 at index 4950; with none, both stay 0.
    Figures figures() {
        Figures f;
        std::sort(sequentialUs.begin(), sequentialUs.end());
        if (!sequentialUs.empty()) {
            f.medianUs = sequentialUs[sequentialUs.size() / 2];
            f.p99Us = sequentialUs[std::min(sequentialUs.size() - 1, sequentialUs.size() * 99 / 100)];
        }
        f.pipelinedPerSecond = pipelinedSeconds > 0 ? pipelined / pipelinedSeconds : 0;
        return f;
    }
};

// Sends all the bytes before reading any reply, which is what makes a batch pipelined. Replies are
// counted, not compared with the request, and the 10 s limit applies to each line rather than to
// the whole batch.
bool roundTrip(LineConnection& connection, const std::string& bytes, size_t replies) {
    if (!connection.send(bytes)) return false;
    std::string line;
    for (size_t i = 0; i < replies; ++i)
        if (connection.readLine(line, 10s) != LineConnection::Read::line) return false;
    return true;
}

// One round against one server: a warm-up, sequential requests, then
// pipelined batches of 100.
bool measure(LineConnection& connection, int sequential, int pipelined, Samples& samples) {
    for (int i = 0; i < 50; ++i)
        if (!roundTrip(connection, request, 1)) return false;
    for (int i = 0; i < sequential; ++i) {
        auto start = Clock::now();
        if (!roundTrip(connection, request, 1)) return false;
        // The clock is read before push_back runs, so growth of the vector is not part of the
        // sample.
        samples.sequentialUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    const int batch = 100;
    std::string batchBytes;
    // Built before the clock starts, so the timing covers the exchange and not the string
    // building.
    for (int i = 0; i < batch; ++i) batchBytes += request;
    auto start = Clock::now();
    int done = 0;
    // Runs whole batches only: 250 requested gives two batches, and 200 is what gets added to the
    // total, so the rate counts requests really answered.
    for (; done + batch <= pipelined; done += batch)
        if (!roundTrip(connection, batchBytes, batch)) return false;
    samples.pipelinedSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    samples.pipelined += done;
    return true;
}

// Answers every line with itself, reading and writing the way the helper does.
void echoServer(int listener) {
    int connection = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    if (connection < 0) return;
    std::vector<char> chunk(65536);
    std::string buffer;
    for (;;) {
        ssize_t count = ::recv(connection, chunk.data(), chunk.size(), 0);
        if (count <= 0) break;
        buffer.append(chunk.data(), size_t(count));
        size_t newline;
        // One recv may bring part of a line or many lines. Each complete line is sent back by its
        // own send call, and an unfinished tail waits in buffer for the next recv.
        while ((newline = buffer.find('\n')) != std::string::npos) {
            std::string line = buffer.substr(0, newline + 1);
            buffer.erase(0, newline + 1);
            ::send(connection, line.data(), line.size(), MSG_NOSIGNAL);
        }
    }
    ::close(connection);
}

// Returns the listening descriptor, or -1. A failed socket call needs no check of its own, because
// bind then fails on the invalid descriptor.
int listenAt(const std::string& path) {
    int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and the copy leaves the last byte alone, so the path stays
    // null-terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(descriptor, 1) != 0)
        return -1;
    return descriptor;
}

void print(const char* name, const Figures& f) {
    std::printf("%-8s median %8.1f us   p99 %8.1f us   pipelined %10.0f requests/s\n", name, f.medianUs, f.p99Us,
                f.pipelinedPerSecond);
}

}  // namespace

int main(int argc, char** argv) {
    int sequential = argc > 1 ? std::atoi(argv[1]) : 5000;
    int pipelined = argc > 2 ? std::atoi(argv[2]) : 50000;
    // The two servers take turns, so a change in the machine's load meets both.
    const int rounds = 10;
    TempDir folder;

    std::string echoPath = folder.path() + "/echo.sock";
    // Listening starts before the fork, so the parent can connect even if the child has not
    // reached accept yet.
    int listener = listenAt(echoPath);
    // The comma expression prints the message, then yields 1 as the exit status.
    if (listener < 0) return std::fprintf(stderr, "roundtrip: cannot listen at %s\n", echoPath.c_str()), 1;
    // In a process of its own, as the helper is: a wake-up that crosses
    // processes costs more than one between threads of one process.
    pid_t echo = ::fork();
    // The child leaves through _exit, so it never runs the destructor of its inherited copy of
    // folder.
    if (echo == 0) {
        echoServer(listener);
        ::_exit(0);
    }
    ::close(listener);
    auto echoConnection = LineConnection::connect(echoPath, echo, 5s);
    if (!echoConnection) return std::fprintf(stderr, "roundtrip: the echo server failed\n"), 1;

    std::string token = randomToken(64), tokenPath = folder.path() + "/token", socketPath = folder.path() + "/helper.sock";
    // The token file has to exist before the spawn, since the helper reads it while parsing its
    // options.
    writePrivateFile(tokenPath, token);
    SpawnOptions options;
    options.environment = {{"BRIVANE_PLATFORM", "sim"}, {"BRIVANE_SIM_DESKTOP", ""}};
    pid_t helper = spawn({BRIVANE_HELPER_PATH, "--socket", socketPath, "--token-file", tokenPath}, options);
    auto helperConnection = LineConnection::connect(socketPath, helper, 10s);
    // The token line goes first and its single reply is consumed here; left unread, it would be
    // taken for the answer to the first request.
    if (!helperConnection || !roundTrip(*helperConnection, "{\"token\":\"" + token + "\"}\n", 1))
        return std::fprintf(stderr, "roundtrip: the helper failed\n"), 1;

    Samples echoSamples, helperSamples;
    for (int r = 0; r < rounds; ++r) {
        // Counts are split by integer division: 5000 sequential requests become 500 per round.
        if (!measure(*echoConnection, sequential / rounds, pipelined / rounds, echoSamples))
            return std::fprintf(stderr, "roundtrip: the echo server failed\n"), 1;
        if (!measure(*helperConnection, sequential / rounds, pipelined / rounds, helperSamples))
            return std::fprintf(stderr, "roundtrip: the helper failed\n"), 1;
    }
    // Connections go before the waits, because the echo server stays in its loop until recv
    // reports the end.
    echoConnection.reset();
    helperConnection.reset();
    waitExit(echo, 10s);
    waitExit(helper, 10s);

    Figures echoFigures = echoSamples.figures(), helperFigures = helperSamples.figures();
    std::printf("\"status\" round trip over a Unix-domain socket (%d sequential, %d pipelined in batches of 100, "
                "in %d alternating rounds)\n",
                sequential, pipelined, rounds);
    print("echo", echoFigures);
    print("helper", helperFigures);
    // Times are helper over echo and throughput is echo over helper, so above 1 means a slower
    // helper in all three: medians of 20 and 10 us print 2.00x.
    std::printf("ratio    median %.2fx   p99 %.2fx   pipelined throughput %.2fx lower\n",
                helperFigures.medianUs / echoFigures.medianUs, helperFigures.p99Us / echoFigures.p99Us,
                echoFigures.pipelinedPerSecond / helperFigures.pipelinedPerSecond);
    return 0;
}
