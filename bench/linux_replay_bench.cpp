// A window read against the accessibility bus's own floor. For each of a few
// real applications this records, with a monitor on the accessibility bus,
// every call one read by the backend makes (and every answer it gets), then
// replays exactly those calls from a connection of its own, pipelined as
// fast as the bus allows and with nothing done with the answers. The replay
// is what the read would cost if the backend's own work and waiting were
// free; read / replay is what they add. The recording also shows where the
// read waits: the points at which it had no call outstanding, and how deep
// the chain of answers that name the next call's object really is.
// Run inside scripts/desktop-session.sh:
//   build/bin/linux_replay_bench [rounds] [application...]
// applications: gtk3-widget-factory mousepad featherpad chromium (default: all)
#include <cstdio>
#include <cstdlib>

#if defined(BRIVANE_LINUX_BACKEND_BUILT)
#include <atspi/atspi.h>
#include <dbus/dbus.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ax/readers.h"
#include "ctl_client.h"
#include "platform/linux/accessibility.h"
#include "platform/linux/atspi_client.h"
#include "platform/linux/backend.h"
#include "timing.h"
#include "window/registry.h"
#include "window/render.h"

using namespace brivane;
using brivane::bench::Clock;
using brivane::bench::median;
using brivane::bench::ms;

namespace {

// The accessibility bus's address, as its launcher on the session bus gives it.
std::optional<std::string> accessibilityBusAddress() {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* session = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    if (!session) {
        dbus_error_free(&error);
        return std::nullopt;
    }
    std::optional<std::string> address;
    DBusMessage* call = dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
    if (DBusMessage* reply = dbus_connection_send_with_reply_and_block(session, call, 5000, &error)) {
        const char* text = nullptr;
        if (dbus_message_get_args(reply, &error, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID)) address = text;
        dbus_message_unref(reply);
    }
    dbus_message_unref(call);
    dbus_error_free(&error);
    dbus_connection_close(session);
    dbus_connection_unref(session);
    return address;
}

DBusConnection* joinBus(const std::string& address) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
    if (connection && !dbus_bus_register(connection, &error)) {
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
        connection = nullptr;
    }
    dbus_error_free(&error);
    if (connection) dbus_connection_set_exit_on_disconnect(connection, false);
    return connection;
}

void leaveBus(DBusConnection* connection) {
    if (!connection) return;
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
}

// One message seen by the monitor, with the time it arrived there.
struct Seen {
    double at = 0;  // ms since the monitor started
    DBusMessage* message = nullptr;
};

// A connection that has become a monitor of every call one connection makes
// and every answer it gets. It reads in a thread of its own while the read
// runs, so the arrival times follow the read.
class CallMonitor {
public:
    CallMonitor(const std::string& address, const std::string& watched) {
        connection_ = joinBus(address);
        if (!connection_) return;
        std::vector<std::string> rules = {"type='method_call',sender='" + watched + "'",
                                          "type='method_return',destination='" + watched + "'",
                                          "type='error',destination='" + watched + "'"};
        std::vector<const char*> texts;
        for (const auto& rule : rules) texts.push_back(rule.c_str());
        const char** items = texts.data();
        dbus_uint32_t flags = 0;
        DBusMessage* call = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                         "org.freedesktop.DBus.Monitoring", "BecomeMonitor");
        dbus_message_append_args(call, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING, &items, int(texts.size()), DBUS_TYPE_UINT32,
                                 &flags, DBUS_TYPE_INVALID);
        DBusError error;
        dbus_error_init(&error);
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection_, call, 5000, &error);
        dbus_message_unref(call);
        if (!reply) {
            std::fprintf(stderr, "BecomeMonitor failed: %s\n", error.message ? error.message : "?");
            dbus_error_free(&error);
            return;
        }
        dbus_message_unref(reply);
        watched_ = watched;
        started_ = Clock::now();
        thread_ = std::thread([this] { run(); });
    }
    ~CallMonitor() {
        stop();
        for (auto& seen : seen_) dbus_message_unref(seen.message);
        leaveBus(connection_);
    }
    bool watching() const { return thread_.joinable(); }
    // Stops once the monitor has been quiet for a moment after the read.
    std::vector<Seen>& finish() {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop();
        return seen_;
    }

private:
    void stop() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
    }
    void run() {
        while (!stopping_ && dbus_connection_read_write(connection_, 20)) {
            while (DBusMessage* message = dbus_connection_pop_message(connection_)) {
                int type = dbus_message_get_type(message);
                const char* sender = dbus_message_get_sender(message);
                const char* destination = dbus_message_get_destination(message);
                bool mine = type == DBUS_MESSAGE_TYPE_METHOD_CALL ? sender && watched_ == sender
                                                                   : destination && watched_ == destination;
                if (mine && type != DBUS_MESSAGE_TYPE_SIGNAL)
                    seen_.push_back({ms(Clock::now() - started_), message});
                else
                    dbus_message_unref(message);
            }
        }
    }
    DBusConnection* connection_ = nullptr;
    std::string watched_;
    Clock::time_point started_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    std::vector<Seen> seen_;
};

// Every object path an answer names (children, relations, the objects of a
// hit test...), as "bus name|path" with the answer's sender as the bus name.
void collectPaths(DBusMessageIter* iter, const std::string& bus, std::vector<std::string>& out) {
    do {
        int type = dbus_message_iter_get_arg_type(iter);
        if (type == DBUS_TYPE_INVALID) break;
        if (type == DBUS_TYPE_OBJECT_PATH) {
            const char* path = nullptr;
            dbus_message_iter_get_basic(iter, &path);
            out.push_back(bus + "|" + path);
        } else if (type == DBUS_TYPE_ARRAY || type == DBUS_TYPE_STRUCT || type == DBUS_TYPE_VARIANT ||
                   type == DBUS_TYPE_DICT_ENTRY) {
            if (type == DBUS_TYPE_ARRAY) {
                int element = dbus_message_iter_get_element_type(iter);
                if (element != DBUS_TYPE_OBJECT_PATH && element != DBUS_TYPE_STRUCT && element != DBUS_TYPE_VARIANT &&
                    element != DBUS_TYPE_DICT_ENTRY && element != DBUS_TYPE_ARRAY)
                    continue;  // a plain array (states, bytes) names no object
            }
            DBusMessageIter inner;
            dbus_message_iter_recurse(iter, &inner);
            collectPaths(&inner, bus, out);
        }
    } while (dbus_message_iter_next(iter));
}

struct Call {
    DBusMessage* message = nullptr;  // as the backend sent it
    std::string name;                // interface.method
    double sentAt = 0, answeredAt = -1;
    bool error = false;
    int round = 0;  // which stretch of overlapping calls it was sent in (from 1)
    int depth = 0;  // 1 + the depth of the answer that first named its object; 1 when none did
};

// The read's calls in the order the bus routed them, with what the answers
// tell: when each came, and which calls' objects came out of which answers.
struct Recording {
    std::vector<Call> calls;
    int rounds = 0;              // stretches separated by a moment with no call outstanding
    double idleMs = 0;           // time between stretches: the backend's own work
    double spanMs = 0;           // first call to last answer
    int maxDepth = 0;
    std::map<int, int> roundSizes;  // calls in a stretch -> stretches of that size
    std::map<int, double> roundMs;  // same buckets -> time with calls outstanding
};

int bucket(size_t calls) {
    for (int limit : {1, 2, 4, 8, 16, 64})
        if (calls <= size_t(limit)) return limit;
    return 1000000;
}

Recording analyse(std::vector<Seen>& seen) {
    Recording out;
    std::unordered_map<uint32_t, size_t> bySerial;
    std::unordered_map<std::string, int> namedAtDepth;  // object -> depth of the answer that first named it
    size_t outstanding = 0;
    double roundStart = 0, lastAnswer = -1;
    size_t roundCalls = 0;
    auto closeRound = [&](double end) {
        if (!roundCalls) return;
        int b = bucket(roundCalls);
        out.roundSizes[b]++;
        out.roundMs[b] += end - roundStart;
        roundCalls = 0;
    };
    for (auto& event : seen) {
        DBusMessage* m = event.message;
        if (dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_METHOD_CALL) {
            Call call;
            call.message = m;
            call.name = std::string(dbus_message_get_interface(m) ? dbus_message_get_interface(m) : "") + "." +
                        (dbus_message_get_member(m) ? dbus_message_get_member(m) : "");
            call.sentAt = event.at;
            if (outstanding == 0) {
                if (lastAnswer >= 0) out.idleMs += event.at - lastAnswer;
                ++out.rounds;
                roundStart = event.at;
            }
            call.round = out.rounds;
            ++roundCalls;
            const char* destination = dbus_message_get_destination(m);
            auto named = namedAtDepth.find(std::string(destination ? destination : "") + "|" + dbus_message_get_path(m));
            call.depth = named == namedAtDepth.end() ? 1 : named->second + 1;
            out.maxDepth = std::max(out.maxDepth, call.depth);
            if (!dbus_message_get_no_reply(m)) {
                bySerial[dbus_message_get_serial(m)] = out.calls.size();
                ++outstanding;
            }
            out.calls.push_back(call);
            continue;
        }
        auto found = bySerial.find(dbus_message_get_reply_serial(m));
        if (found == bySerial.end()) continue;
        Call& call = out.calls[found->second];
        bySerial.erase(found);
        call.answeredAt = event.at;
        call.error = dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_ERROR;
        lastAnswer = event.at;
        std::vector<std::string> paths;
        DBusMessageIter iter;
        const char* sender = dbus_message_get_sender(m);
        if (dbus_message_iter_init(m, &iter)) collectPaths(&iter, sender ? sender : "", paths);
        for (auto& path : paths) namedAtDepth.emplace(path, call.depth);
        if (--outstanding == 0) closeRound(event.at);
    }
    closeRound(lastAnswer);
    if (!out.calls.empty()) out.spanMs = std::max(lastAnswer, out.calls.back().sentAt) - out.calls.front().sentAt;
    return out;
}

// Sends the calls again from `connection`, at most `window` outstanding at a
// time, and waits for every answer. Milliseconds, or nothing when the bus
// stopped answering; `errors` counts error answers.
std::optional<double> replay(DBusConnection* connection, const std::vector<Call>& calls, size_t window, int& errors) {
    std::vector<DBusMessage*> copies;
    copies.reserve(calls.size());
    for (const auto& call : calls) copies.push_back(dbus_message_copy(call.message));  // fresh serials
    std::unordered_set<dbus_uint32_t> pending;
    pending.reserve(calls.size() * 2);
    errors = 0;
    size_t next = 0;
    bool stalled = false;
    auto start = Clock::now();
    while (next < copies.size() || !pending.empty()) {
        while (next < copies.size() && pending.size() < window) {
            dbus_uint32_t serial = 0;
            dbus_connection_send(connection, copies[next], &serial);
            if (!dbus_message_get_no_reply(copies[next])) pending.insert(serial);
            ++next;
        }
        if (pending.empty()) continue;
        if (!dbus_connection_read_write(connection, 5000)) {
            stalled = true;
            break;
        }
        bool any = false;
        while (DBusMessage* m = dbus_connection_pop_message(connection)) {
            int type = dbus_message_get_type(m);
            if ((type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR) &&
                pending.erase(dbus_message_get_reply_serial(m))) {
                any = true;
                if (type == DBUS_MESSAGE_TYPE_ERROR) ++errors;
            }
            dbus_message_unref(m);
        }
        if (!any && Clock::now() - start > std::chrono::seconds(20)) {
            stalled = true;
            break;
        }
    }
    double took = ms(Clock::now() - start);
    dbus_connection_flush(connection);
    for (auto* copy : copies) dbus_message_unref(copy);
    if (stalled) return std::nullopt;
    return took;
}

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
            const std::string& address, const std::string& readerName) {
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
        WindowRegistry registry;
        clearFetched(ax);
        shown = formatTree(ax, window, 1000000, registry).order.size();
    }
    // One read recorded, with values fetched as at the start of a request.
    Recording recording;
    std::vector<Seen> seen;
    {
        CallMonitor monitor(address, readerName);
        if (!monitor.watching()) {
            stop();
            return 1;
        }
        clearFetched(ax);
        WindowRegistry registry;
        formatTree(ax, window, 1000000, registry);
        seen = std::move(monitor.finish());  // the messages are ours now
    }
    recording = analyse(seen);
    DBusConnection* replayer = joinBus(address);
    if (!replayer || recording.calls.empty()) {
        std::fprintf(stderr, "%s: %s\n", app.name.c_str(), replayer ? "the read made no calls" : "cannot join the bus");
        leaveBus(replayer);
        for (auto& s : seen) dbus_message_unref(s.message);
        stop();
        return 1;
    }
    std::vector<double> readMs, allMs, deepMs, serialMs;
    int replayErrors = 0, recordedErrors = 0;
    for (const auto& call : recording.calls) recordedErrors += call.error;
    const size_t deep = 64;
    for (int r = 0; r < rounds; ++r) {
        clearFetched(ax);
        WindowRegistry registry;
        auto start = Clock::now();
        shown = formatTree(ax, window, 1000000, registry).order.size();
        readMs.push_back(ms(Clock::now() - start));
        if (auto took = replay(replayer, recording.calls, recording.calls.size(), replayErrors)) allMs.push_back(*took);
        if (auto took = replay(replayer, recording.calls, deep, replayErrors)) deepMs.push_back(*took);
        if (r < 3)
            if (auto took = replay(replayer, recording.calls, 1, replayErrors)) serialMs.push_back(*took);
    }
    double floorMs = std::min(median(allMs), median(deepMs));
    std::printf("%s: %zu elements shown, %zu calls per read (%d answered with an error; %d in the replay), medians of %d rounds\n",
                app.name.c_str(), shown, recording.calls.size(), recordedErrors, replayErrors, rounds);
    std::printf("  read:                        %7.1f ms\n", median(readMs));
    std::printf("  replay, all sent at once:    %7.1f ms\n", median(allMs));
    std::printf("  replay, %zu outstanding:      %7.1f ms\n", deep, median(deepMs));
    std::printf("  replay, one at a time:       %7.1f ms (%.0f us per call)\n", median(serialMs),
                1000 * median(serialMs) / double(recording.calls.size()));
    std::printf("  read / replay: %.2fx\n", median(readMs) / std::max(floorMs, 1e-9));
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
    for (auto& [name, entry] : byMethod) {
        auto dot = name.rfind('.');
        std::printf(" %s %d/%zu;", name.substr(dot + 1).c_str(), entry.first, methodRounds[name].size());
    }
    std::printf("\n");
    std::map<int, int> byDepth;
    for (const auto& call : recording.calls) byDepth[call.depth]++;
    std::printf("  calls by depth of the answer naming their object:");
    for (auto& [depth, count] : byDepth) std::printf(" %d: %d;", depth, count);
    std::printf("\n");
    if (std::getenv("BRIVANE_REPLAY_DUMP")) {  // the recording itself, one call a line
        for (const auto& call : recording.calls)
            std::printf("    %8.3f %8.3f r%-4d d%-2d %s %s %s%s\n", call.sentAt, call.answeredAt, call.round, call.depth,
                        dbus_message_get_path(call.message), call.name.c_str(),
                        dbus_message_get_signature(call.message), call.error ? " (error)" : "");
    }
    std::fflush(stdout);
    leaveBus(replayer);
    for (auto& s : seen) dbus_message_unref(s.message);
    stop();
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
    DBusConnection* reader = atspi_get_a11y_bus();
    const char* readerName = reader ? dbus_bus_get_unique_name(reader) : nullptr;
    if (!address || !readerName) {
        std::fprintf(stderr, "cannot find the accessibility bus\n");
        return 1;
    }
    int status = 0;
    {
        bench::CtlClient client((here / "brivane-ctl").string());
        for (const auto& app : chosen) status |= measure(app, rounds, client, backend->accessibility(), *address, readerName);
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
