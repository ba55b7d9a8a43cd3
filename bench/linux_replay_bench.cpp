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
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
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

// What the read sends and takes back, seen from inside this process: the
// backend and libatspi reach every application through libdbus, and most
// applications through a peer-to-peer socket of their own that no bus
// monitor sees, so the few libdbus calls that send a request or hand over
// its answer are wrapped here (the executable's definitions come before the
// library's) and pass everything on unchanged.
struct Event {
    double at = 0;                       // ms since the recording started
    DBusConnection* connection = nullptr;
    DBusMessage* call = nullptr;         // a request sent (our reference), or
    DBusMessage* reply = nullptr;        // an answer handed to its caller (our reference)
    const void* pending = nullptr;       // the pending call either belongs to
};

struct Recorder {
    std::mutex mutex;
    std::atomic<bool> on{false};
    std::atomic<size_t> sent{0};  // requests sent, counted while not recording too
    Clock::time_point started;
    std::vector<Event> events;
    void start() {
        std::lock_guard lock(mutex);
        events.clear();
        started = Clock::now();
        on = true;
    }
    std::vector<Event> stop() {
        on = false;
        std::lock_guard lock(mutex);
        return std::move(events);
    }
    void add(Event event) {
        std::lock_guard lock(mutex);
        event.at = ms(Clock::now() - started);
        events.push_back(event);
    }
};

Recorder& recorder() {
    static Recorder r;
    return r;
}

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
// Every object path an answer names (children, relations, the objects of a
// hit test...). A read talks to one application, so the path alone names an object.
void collectPaths(DBusMessageIter* iter, std::vector<std::string>& out) {
    do {
        int type = dbus_message_iter_get_arg_type(iter);
        if (type == DBUS_TYPE_INVALID) break;
        if (type == DBUS_TYPE_OBJECT_PATH) {
            const char* path = nullptr;
            dbus_message_iter_get_basic(iter, &path);
            out.push_back(path);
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
            collectPaths(&inner, out);
        }
    } while (dbus_message_iter_next(iter));
}

struct Call {
    DBusConnection* connection = nullptr;  // the one the backend sent it on
    DBusMessage* message = nullptr;        // as the backend sent it
    std::string name;                      // interface.method
    DBusMessage* reply = nullptr;          // the answer its caller took (held by the recording)
    double sentAt = 0, answeredAt = -1;    // answeredAt: when its caller took the answer
    bool error = false;
    int round = 0;  // which stretch of overlapping calls it was sent in (from 1)
    int depth = 0;  // 1 + the depth of the answer that first named its object; 1 when none did
};

// The read's calls in the order they were sent, with what the answers tell:
// when each was taken, and which calls' objects came out of which answers.
struct Recording {
    std::vector<Call> calls;
    std::vector<DBusMessage*> replies;  // our references
    int rounds = 0;     // stretches separated by a moment with no call outstanding
    double idleMs = 0;  // time between stretches, when the read waited for nothing
    double spanMs = 0;  // first call to last answer
    int maxDepth = 0;
    std::map<int, int> roundSizes;  // calls in a stretch (bucketed) -> stretches
    std::map<int, double> roundMs;  // same buckets -> time with calls outstanding
    ~Recording() {
        for (auto& call : calls) dbus_message_unref(call.message);
        for (auto* reply : replies) dbus_message_unref(reply);
    }
};

int bucket(size_t calls) {
    for (int limit : {1, 2, 4, 8, 16, 64})
        if (calls <= size_t(limit)) return limit;
    return 1000000;
}

// "Interface.Method", and for a property read the property it reads ("Get Accessible.ChildCount").
std::string nameOf(DBusMessage* m) {
    auto shortName = [](const char* name) {
        std::string text = name ? name : "";
        for (const char* prefix : {"org.a11y.atspi.", "org.freedesktop.DBus."})
            if (text.rfind(prefix, 0) == 0) text = text.substr(std::strlen(prefix));
        return text;
    };
    std::string name = shortName(dbus_message_get_interface(m)) + "." + shortName(dbus_message_get_member(m));
    const char *interface = nullptr, *property = nullptr;
    if (dbus_message_is_method_call(m, "org.freedesktop.DBus.Properties", "Get") &&
        dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property, DBUS_TYPE_INVALID))
        name = "Get " + shortName(interface) + "." + property;
    return name;
}

// A short form of an answer for the listing: its first value, or how many items its first array holds.
std::string answerOf(DBusMessage* reply) {
    if (!reply) return "-";
    if (dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_ERROR) return dbus_message_get_error_name(reply);
    DBusMessageIter iter;
    if (!dbus_message_iter_init(reply, &iter)) return "()";
    DBusMessageIter inner;
    if (dbus_message_iter_get_arg_type(&iter) == DBUS_TYPE_VARIANT) {
        dbus_message_iter_recurse(&iter, &inner);
        iter = inner;
    }
    switch (int type = dbus_message_iter_get_arg_type(&iter)) {
        case DBUS_TYPE_STRING: case DBUS_TYPE_OBJECT_PATH: {
            const char* text = nullptr;
            dbus_message_iter_get_basic(&iter, &text);
            return "\"" + std::string(text ? text : "").substr(0, 40) + "\"";
        }
        case DBUS_TYPE_INT32: case DBUS_TYPE_UINT32: {
            dbus_uint32_t value = 0;
            dbus_message_iter_get_basic(&iter, &value);
            return type == DBUS_TYPE_INT32 ? std::to_string(int32_t(value)) : std::to_string(value);
        }
        case DBUS_TYPE_ARRAY: {
            int items = 0;
            dbus_message_iter_recurse(&iter, &inner);
            while (dbus_message_iter_get_arg_type(&inner) != DBUS_TYPE_INVALID) {
                ++items;
                dbus_message_iter_next(&inner);
            }
            return "[" + std::to_string(items) + " items]";
        }
        default:
            return std::string("(") + char(type) + ")";
    }
}

void analyse(std::vector<Event>& events, Recording& out) {
    // Requests whose answer nobody took (cancelled, or none wanted) do not hold the read up.
    std::unordered_set<const void*> taken;
    for (auto& event : events)
        if (event.reply) taken.insert(event.pending);
    std::unordered_map<const void*, size_t> byPending;
    std::unordered_map<std::string, int> namedAtDepth;  // object path -> depth of the answer that first named it
    size_t outstanding = 0, roundCalls = 0;
    double roundStart = 0, lastAnswer = -1;
    auto closeRound = [&](double end) {
        if (!roundCalls) return;
        int b = bucket(roundCalls);
        out.roundSizes[b]++;
        out.roundMs[b] += end - roundStart;
        roundCalls = 0;
    };
    for (auto& event : events) {
        if (event.call) {
            DBusMessage* m = event.call;
            Call call;
            call.connection = event.connection;
            call.message = m;
            call.name = nameOf(m);
            call.sentAt = event.at;
            bool waits = event.pending && taken.count(event.pending);
            if (outstanding == 0) {
                closeRound(lastAnswer >= 0 ? lastAnswer : event.at);
                if (lastAnswer >= 0) out.idleMs += event.at - lastAnswer;
                ++out.rounds;
                roundStart = event.at;
            }
            call.round = out.rounds;
            ++roundCalls;
            auto named = namedAtDepth.find(dbus_message_get_path(m) ? dbus_message_get_path(m) : "");
            call.depth = named == namedAtDepth.end() ? 1 : named->second + 1;
            out.maxDepth = std::max(out.maxDepth, call.depth);
            if (waits) {
                byPending[event.pending] = out.calls.size();
                ++outstanding;
            }
            out.calls.push_back(call);
            continue;
        }
        out.replies.push_back(event.reply);
        auto found = byPending.find(event.pending);
        if (found == byPending.end()) continue;
        Call& call = out.calls[found->second];
        byPending.erase(found);
        call.answeredAt = event.at;
        call.reply = event.reply;
        call.error = dbus_message_get_type(event.reply) == DBUS_MESSAGE_TYPE_ERROR;
        lastAnswer = event.at;
        std::vector<std::string> paths;
        DBusMessageIter iter;
        if (dbus_message_iter_init(event.reply, &iter)) collectPaths(&iter, paths);
        for (auto& path : paths) namedAtDepth.emplace(path, call.depth);
        --outstanding;
    }
    closeRound(lastAnswer);
    if (!out.calls.empty()) out.spanMs = std::max(lastAnswer, out.calls.back().sentAt) - out.calls.front().sentAt;
}

// Sends the calls again from `connection`, at most `window` outstanding at a
// time, and waits for every answer. Milliseconds, or nothing when the bus
// stopped answering; `errors` counts error answers.
std::optional<double> replay(DBusConnection* connection, const std::vector<DBusMessage*>& calls, size_t window,
                             int& errors) {
    std::vector<DBusMessage*> copies;
    copies.reserve(calls.size());
    for (auto* call : calls) copies.push_back(dbus_message_copy(call));  // fresh serials
    std::unordered_set<dbus_uint32_t> pending;
    pending.reserve(calls.size() * 2);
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

// The calls of one connection of the read, and a connection of our own that
// reaches the same peer: the bus for calls that went over the bus, else the
// application's own peer-to-peer socket, whose address it gives on the bus.
struct Route {
    DBusConnection* original = nullptr;
    DBusConnection* own = nullptr;
    bool direct = false;
    std::vector<DBusMessage*> calls;
};

std::optional<std::string> applicationAddress(const std::string& busAddress, const std::string& busName) {
    DBusConnection* bus = joinBus(busAddress);
    if (!bus) return std::nullopt;
    std::optional<std::string> address;
    DBusMessage* call = dbus_message_new_method_call(busName.c_str(), "/org/a11y/atspi/accessible/root",
                                                     "org.a11y.atspi.Application", "GetApplicationBusAddress");
    DBusError error;
    dbus_error_init(&error);
    if (DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, 5000, &error)) {
        const char* text = nullptr;
        if (dbus_message_get_args(reply, &error, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID) && text && *text)
            address = text;
        dbus_message_unref(reply);
    }
    dbus_error_free(&error);
    dbus_message_unref(call);
    leaveBus(bus);
    return address;
}

std::vector<Route> routesOf(const Recording& recording, const std::string& busAddress) {
    std::vector<Route> routes;
    for (const auto& call : recording.calls) {
        auto route = std::find_if(routes.begin(), routes.end(), [&](auto& r) { return r.original == call.connection; });
        if (route == routes.end()) {
            Route made;
            made.original = call.connection;
            if (call.connection != atspi_get_a11y_bus()) {
                const char* destination = dbus_message_get_destination(call.message);
                if (auto address = destination ? applicationAddress(busAddress, destination) : std::nullopt) {
                    DBusError error;
                    dbus_error_init(&error);
                    made.own = dbus_connection_open_private(address->c_str(), &error);
                    dbus_error_free(&error);
                    if (made.own) dbus_connection_set_exit_on_disconnect(made.own, false);
                    made.direct = made.own != nullptr;
                }
            }
            if (!made.own) made.own = joinBus(busAddress);
            routes.push_back(made);
            route = routes.end() - 1;
        }
        route->calls.push_back(call.message);
    }
    return routes;
}

// The whole replay: each connection's calls in turn (a read talks to one application,
// so there is one in practice). Nothing when any connection stopped answering.
std::optional<double> replayAll(const std::vector<Route>& routes, size_t window, int& errors) {
    double total = 0;
    errors = 0;
    for (const auto& route : routes) {
        if (!route.own) return std::nullopt;
        auto took = replay(route.own, route.calls, window ? window : route.calls.size(), errors);
        if (!took) return std::nullopt;
        total += *took;
    }
    return total;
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
        WindowRegistry registry;
        clearFetched(ax);
        shown = formatTree(ax, window, 1000000, registry).order.size();
    }
    // One read recorded, with values fetched as at the start of a request.
    Recording recording;
    {
        clearFetched(ax);
        WindowRegistry registry;
        recorder().start();
        formatTree(ax, window, 1000000, registry);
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
    std::vector<double> readMs, allMs, deepMs, serialMs;
    int replayErrors = 0, recordedErrors = 0;
    for (const auto& call : recording.calls) recordedErrors += call.error;
    const size_t deep = 64;
    size_t fewest = SIZE_MAX, most = 0;  // calls of the timed reads, which should match the recorded one
    for (int r = 0; r < rounds; ++r) {
        clearFetched(ax);
        WindowRegistry registry;
        size_t before = recorder().sent;
        auto start = Clock::now();
        shown = formatTree(ax, window, 1000000, registry).order.size();
        readMs.push_back(ms(Clock::now() - start));
        size_t made = recorder().sent - before;
        fewest = std::min(fewest, made);
        most = std::max(most, made);
        if (auto took = replayAll(routes, 0, replayErrors)) allMs.push_back(*took);
        if (auto took = replayAll(routes, deep, replayErrors)) deepMs.push_back(*took);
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
