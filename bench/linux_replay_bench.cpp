// A window read against the floor of the calls it makes. For each of a few
// real applications this records every D-Bus call one read by the backend
// makes (and when it takes each answer), then replays exactly those calls
// from a connection of its own to the same peer, pipelined as fast as the
// peer allows and with nothing done with the answers. The replay
// is what the read would cost if the backend's own work and waiting were
// free; read / replay is what they add. The recording also shows where the
// read waits: the points at which it had no call outstanding, and how deep
// the chain of answers that name the next call's object really is.
// Run inside scripts/desktop-session.sh:
//   build/bin/linux_replay_bench [rounds] [application...]
// applications: gtk3-widget-factory mousepad featherpad chromium (default: all)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(BRIVANE_LINUX_BACKEND_BUILT)
#include <atspi/atspi.h>
#include <dbus/dbus.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ax/readers.h"
#include "call_recording.h"
#include "call_replay.h"
#include "ctl_client.h"
#include "platform/linux/atspi/accessibility.h"
#include "platform/linux/atspi/client.h"
#include "platform/linux/backend.h"
#include "timing.h"
#include "window/registry.h"
#include "window/render.h"

using namespace brivane;
using namespace brivane::bench;

namespace {

// libdbus may call its own entry points; only the outermost call is the caller's.
thread_local int wrapped = 0;

template <typename F>
F real(const char* name) {
    static std::mutex m;
    std::lock_guard lock(m);
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

dbus_bool_t dbus_connection_send_with_reply(DBusConnection* connection, DBusMessage* message,
                                            DBusPendingCall** pending, int timeout) {
    using Fn = dbus_bool_t (*)(DBusConnection*, DBusMessage*, DBusPendingCall**, int);
    static Fn next = real<Fn>("dbus_connection_send_with_reply");
    ++wrapped;
    dbus_bool_t sent = next(connection, message, pending, timeout);
    --wrapped;
    if (wrapped == 0 && sent) recorder().sent.fetch_add(1, std::memory_order_relaxed);
    if (wrapped == 0 && sent && recorder().on)
        recorder().add({0, connection, dbus_message_ref(message), nullptr, pending ? *pending : nullptr});
    return sent;
}

DBusMessage* dbus_pending_call_steal_reply(DBusPendingCall* pending) {
    using Fn = DBusMessage* (*)(DBusPendingCall*);
    static Fn next = real<Fn>("dbus_pending_call_steal_reply");
    ++wrapped;
    DBusMessage* reply = next(pending);
    --wrapped;
    if (wrapped == 0 && reply && recorder().on) recorder().add({0, nullptr, nullptr, dbus_message_ref(reply), pending});
    return reply;
}

DBusMessage* dbus_connection_send_with_reply_and_block(DBusConnection* connection, DBusMessage* message, int timeout,
                                                       DBusError* error) {
    using Fn = DBusMessage* (*)(DBusConnection*, DBusMessage*, int, DBusError*);
    static Fn next = real<Fn>("dbus_connection_send_with_reply_and_block");
    if (wrapped == 0) recorder().sent.fetch_add(1, std::memory_order_relaxed);
    bool outer = wrapped == 0 && recorder().on;
    // A key of its own pairs the request with its answer.
    static std::atomic<uintptr_t> key{1};
    const void* mine = reinterpret_cast<const void*>(key.fetch_add(1) << 1 | 1);
    if (outer) recorder().add({0, connection, dbus_message_ref(message), nullptr, mine});
    ++wrapped;
    DBusMessage* reply = next(connection, message, timeout, error);
    --wrapped;
    if (outer && reply) recorder().add({0, nullptr, nullptr, dbus_message_ref(reply), mine});
    return reply;
}

dbus_bool_t dbus_connection_send(DBusConnection* connection, DBusMessage* message, dbus_uint32_t* serial) {
    using Fn = dbus_bool_t (*)(DBusConnection*, DBusMessage*, dbus_uint32_t*);
    static Fn next = real<Fn>("dbus_connection_send");
    ++wrapped;
    dbus_bool_t sent = next(connection, message, serial);
    --wrapped;
    // Requests that want no answer; answers and signals this process sends are not the read's.
    if (wrapped == 0 && sent && dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_METHOD_CALL) {
        recorder().sent.fetch_add(1, std::memory_order_relaxed);
        if (recorder().on) recorder().add({0, connection, dbus_message_ref(message), nullptr, nullptr});
    }
    return sent;
}

}  // extern "C"

namespace {
// Each read is a request of its own: values fetched ahead by an earlier read
// are dropped, libatspi's own cache of the application stays as it is.
void clearFetched(platform::Accessibility& ax) {
    platform::linux_backend::AtspiLock lock(platform::linux_backend::atspiMutex());
    dynamic_cast<platform::linux_backend::AtspiAccessibility&>(ax).readAhead().clear();
}

struct Application {
    std::string name;
    std::string launch;  // launch_app's name for it
    std::string page;    // a page to open in it, empty for none
};

int measure(const Application& app, int rounds, bench::CtlClient& client, platform::Accessibility& ax,
            const std::string& address) {
    std::optional<bench::Json> launched;
    if (app.page.empty())
        launched = client.call("launch_app", {{"app", app.launch}});
    else
        launched = client.call("open", {{"target", "file://" + app.page}, {"app", app.launch}});
    if (!launched || !launched->contains("result")) {
        std::fprintf(stderr, "%s: cannot start it: %s\n", app.name.c_str(), launched ? launched->dump().c_str() : "(no reply)");
        return 1;
    }
    pid_t pid = (*launched)["result"].value("pid", 0);
    std::vector<platform::Element> windows;
    for (int i = 0; i < 300 && windows.empty(); ++i) {
        windows = ax::windows(ax, pid);
        if (windows.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    auto stop = [&] {
        if (pid > 0) kill(pid, SIGTERM);
    };
    if (windows.empty()) {
        std::fprintf(stderr, "%s showed no window\n", app.name.c_str());
        stop();
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(app.page.empty() ? 2 : 4));  // let it finish drawing
    platform::Element window = windows.front();
    size_t shown = 0;
    {  // the first read makes libatspi and the application know the window's objects
        window::WindowRegistry registry;
        clearFetched(ax);
        shown = window::formatTree(ax, window, 1000000, registry).order.size();
    }
    // One read recorded, with values fetched as at the start of a request.
    Recording recording;
    {
        clearFetched(ax);
        window::WindowRegistry registry;
        recorder().start();
        window::formatTree(ax, window, 1000000, registry);
        auto events = recorder().stop();
        analyse(events, recording);
    }
    auto routes = routesOf(recording, address);
    auto cleanUp = [&] {
        for (auto& route : routes) leaveBus(route.own);
        stop();
    };
    if (recording.calls.empty()) {
        std::fprintf(stderr, "%s: the read made no calls\n", app.name.c_str());
        cleanUp();
        return 1;
    }
    std::vector<double> readMs, allMs, deepMs, serialMs, levelMs;
    int replayErrors = 0, recordedErrors = 0;
    for (const auto& call : recording.calls) recordedErrors += call.error;
    const size_t deep = 64;
    size_t fewest = SIZE_MAX, most = 0;  // calls of the timed reads, which should match the recorded one
    for (int r = 0; r < rounds; ++r) {
        clearFetched(ax);
        window::WindowRegistry registry;
        size_t before = recorder().sent;
        auto start = Clock::now();
        shown = window::formatTree(ax, window, 1000000, registry).order.size();
        readMs.push_back(ms(Clock::now() - start));
        size_t made = recorder().sent - before;
        fewest = std::min(fewest, made);
        most = std::max(most, made);
        if (auto took = replayAll(routes, 0, replayErrors)) allMs.push_back(*took);
        if (auto took = replayAll(routes, deep, replayErrors)) deepMs.push_back(*took);
        if (auto took = replayByLevel(routes, replayErrors)) levelMs.push_back(*took);
        if (r < 3)
            if (auto took = replayAll(routes, 1, replayErrors)) serialMs.push_back(*took);
    }
    double floorMs = std::min(median(allMs), median(deepMs));
    std::printf("%s: %zu elements shown, %zu calls per read (%d answered with an error; %d in the replay), medians of %d rounds\n",
                app.name.c_str(), shown, recording.calls.size(), recordedErrors, replayErrors, rounds);
    std::printf("  calls went over:");
    for (const auto& route : routes)
        std::printf(" %s (%zu calls);", route.direct ? "the application's peer-to-peer socket" : "the bus", route.calls.size());
    std::printf("\n");
    std::printf("  read:                        %7.1f ms (%zu to %zu calls)\n", median(readMs), fewest, most);
    std::printf("  replay, all sent at once:    %7.1f ms\n", median(allMs));
    std::printf("  replay, %zu outstanding:      %7.1f ms\n", deep, median(deepMs));
    std::printf("  replay, one at a time:       %7.1f ms (%.0f us per call)\n", median(serialMs),
                1000 * median(serialMs) / double(recording.calls.size()));
    std::printf("  replay, level by level:      %7.1f ms (%d levels, each answered before the next is sent)\n",
                median(levelMs), recording.maxDepth);
    std::printf("  read / replay: %.2fx; read / level-by-level replay: %.2fx\n", median(readMs) / std::max(floorMs, 1e-9),
                median(readMs) / std::max(median(levelMs), 1e-9));
    std::printf("  recorded read: %.1f ms from first call to last answer; %d stretches with calls outstanding, "
                "%.1f ms between them; objects named by answers nest %d deep\n",
                recording.spanMs, recording.rounds, recording.idleMs, recording.maxDepth);
    std::printf("  stretches by calls in them (stretches, ms outstanding):");
    for (const auto& [size, count] : recording.roundSizes)
        std::printf(" %s%d: %d, %.1f;", size == 1000000 ? ">" : "<=", size == 1000000 ? 64 : size, count,
                    recording.roundMs[size]);
    std::printf("\n");
    std::map<std::string, std::pair<int, int>> byMethod;  // calls, stretches it appears in
    std::map<std::string, std::set<int>> methodRounds;
    for (const auto& call : recording.calls) {
        byMethod[call.name].first++;
        methodRounds[call.name].insert(call.round);
    }
    std::printf("  calls by method (calls / stretches):");
    for (auto& [name, entry] : byMethod) std::printf(" %s %d/%zu;", name.c_str(), entry.first, methodRounds[name].size());
    std::printf("\n");
    std::map<int, int> byDepth;
    for (const auto& call : recording.calls) byDepth[call.depth]++;
    std::printf("  calls by depth of the answer naming their object:");
    for (auto& [depth, count] : byDepth) std::printf(" %d: %d;", depth, count);
    std::printf("\n");
    // BRIVANE_REPLAY_DUMP=stretches: every stretch of overlapping calls, with the wait before it;
    // =calls: every call (sent, answer taken, stretch, depth, object, method, signature).
    const char* dump = std::getenv("BRIVANE_REPLAY_DUMP");
    if (dump && std::string(dump) == "stretches") {
        double previousEnd = -1;
        for (size_t i = 0; i < recording.calls.size();) {
            size_t j = i;
            double end = recording.calls[i].sentAt;
            std::map<std::string, int> methods;
            for (; j < recording.calls.size() && recording.calls[j].round == recording.calls[i].round; ++j) {
                end = std::max({end, recording.calls[j].answeredAt, recording.calls[j].sentAt});
                methods[recording.calls[j].name]++;
            }
            double start = recording.calls[i].sentAt;
            std::printf("    %3d at %7.2f ms, %6.2f ms long, %5.2f ms after the last, %4zu calls:", recording.calls[i].round,
                        start, end - start, previousEnd < 0 ? 0.0 : start - previousEnd, j - i);
            for (auto& [name, count] : methods) std::printf(" %s %d;", name.c_str(), count);
            std::printf("\n");
            previousEnd = end;
            i = j;
        }
    }
    if (dump && std::string(dump) == "calls") {
        for (const auto& call : recording.calls)
            std::printf("    %8.3f %8.3f r%-4d d%-2d %s %s %s -> %s\n", call.sentAt, call.answeredAt, call.round,
                        call.depth, dbus_message_get_path(call.message), call.name.c_str(),
                        dbus_message_get_signature(call.message), answerOf(call.reply).c_str());
    }
    std::fflush(stdout);
    cleanUp();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    auto here = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    std::vector<Application> all = {{"gtk3-widget-factory", "gtk3-widget-factory", ""},
                                     {"mousepad", "mousepad", ""},
                                     {"featherpad", "featherpad", ""},
                                     {"chromium", "chromium", std::string(BRIVANE_PAGES_DIR) + "/form.html"}};
    std::vector<Application> chosen;
    for (int i = 2; i < argc; ++i)
        for (const auto& app : all)
            if (app.name == argv[i]) chosen.push_back(app);
    if (chosen.empty()) chosen = all;

    // A fresh profile for the browser and the editors: no first-run pages, no sessions.
    auto home = std::filesystem::temp_directory_path() / ("brivane-replay-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);

    std::string error;
    auto backend = platform::linux_backend::make(error);
    if (!backend) {
        std::fprintf(stderr, "no desktop: %s\n", error.c_str());
        return 1;
    }
    auto address = accessibilityBusAddress();
    if (!address) {
        std::fprintf(stderr, "cannot find the accessibility bus\n");
        return 1;
    }
    int status = 0;
    {
        bench::CtlClient client((here / "brivane-ctl").string());
        for (const auto& app : chosen) status |= measure(app, rounds, client, backend->accessibility(), *address);
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return status;
}

#else
int main() {
    std::fprintf(stderr, "built without the Linux desktop backend\n");
    return 1;
}
#endif
