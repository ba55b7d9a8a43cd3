// One window read's D-Bus calls as this process made them, and what their
// order says about where the read waited: the recording that
// linux_replay_bench takes and replays.
#pragma once

#include <dbus/dbus.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "timing.h"

namespace brivane::bench {

// What the read sends and takes back, seen from inside this process: the
// backend and libatspi reach every application through libdbus, and most
// applications through a peer-to-peer socket of their own that no bus
// monitor sees, so the few libdbus calls that send a request or hand over
// its answer are wrapped (linux_replay_bench.cpp defines them, and the
// executable's definitions come before the library's); the wrappers pass
// everything on unchanged and note it here.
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

inline Recorder& recorder() {
    static Recorder r;
    return r;
}

// Every object path an answer names (children, relations, the objects of a
// hit test...). A read talks to one application, so the path alone names an object.
inline void collectPaths(DBusMessageIter* iter, std::vector<std::string>& out) {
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

inline int bucket(size_t calls) {
    for (int limit : {1, 2, 4, 8, 16, 64})
        if (calls <= size_t(limit)) return limit;
    return 1000000;
}

// "Interface.Method", and for a property read the property it reads ("Get Accessible.ChildCount").
inline std::string nameOf(DBusMessage* m) {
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
inline std::string answerOf(DBusMessage* reply) {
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

inline void analyse(std::vector<Event>& events, Recording& out) {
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

}  // namespace brivane::bench
