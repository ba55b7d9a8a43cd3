/*
 * Sends many D-Bus method calls to accessible objects without waiting between them, then blocks on
 * the replies oldest first and passes the successful ones to a callback. The sending loop lives in
 * exchangeGrowing; exchange wraps it for a fixed list, and listChildren wraps that for a single
 * call. Callbacks decode a reply with the readers here, which start from firstArgument and give an
 * empty result when the type is not the expected one. A call that fails produces no callback, so
 * callers must treat silence as no answer. The client's record of hung applications is shared
 * between runs.
 */
#include "platform/linux/atspi/bulk_calls.h"

#include <atspi/atspi.h>

#include <deque>

// libatspi's own reader of an object reference, (bus name, path), which it
// exports for its sibling libraries; it returns a new reference to the
// interned object.
extern "C" AtspiAccessible* _atspi_dbus_consume_accessible(DBusMessageIter* iter);

namespace brivane::platform::linux_backend {

namespace {

// In milliseconds. When it runs out, libdbus itself supplies a NoReply error as the reply, which
// is what gets an application marked hung.
constexpr int replyTimeoutMs = 1500;

// Needs an element whose app, bus name and path are set, which exchangeGrowing checks first. The
// caller owns the message; null means libdbus could not allocate it.
DBusMessage* callFor(const BulkRequest& r) {
    auto* o = objectOf(r.element);
    const Call& c = *r.call;
    DBusMessage* m = nullptr;
    if (c.property) {
        m = dbus_message_new_method_call(o->app->bus_name, o->path, "org.freedesktop.DBus.Properties", "Get");
        if (m)
            dbus_message_append_args(m, DBUS_TYPE_STRING, &c.interface, DBUS_TYPE_STRING, &c.member, DBUS_TYPE_INVALID);
        return m;
    }
    m = dbus_message_new_method_call(o->app->bus_name, o->path, c.interface, c.member);
    if (!m) return nullptr;
    switch (c.arguments) {
        case Arguments::none: break;
        case Arguments::coordType: {
            // libdbus reads the value through its address, so the variable must be exactly 32 bits
            // wide.
            dbus_uint32_t type = r.index ? ATSPI_COORD_TYPE_WINDOW : ATSPI_COORD_TYPE_SCREEN;
            dbus_message_append_args(m, DBUS_TYPE_UINT32, &type, DBUS_TYPE_INVALID);
            break;
        }
        case Arguments::wholeText: {
            // In AT-SPI an end offset of -1 stands for the end of the text, so no length has to be
            // asked for first.
            dbus_int32_t start = 0, end = -1;
            dbus_message_append_args(m, DBUS_TYPE_INT32, &start, DBUS_TYPE_INT32, &end, DBUS_TYPE_INVALID);
            break;
        }
        case Arguments::index: {
            dbus_int32_t index = r.index;
            dbus_message_append_args(m, DBUS_TYPE_INT32, &index, DBUS_TYPE_INVALID);
            break;
        }
        case Arguments::rowColumn: {
            dbus_int32_t row = r.index, column = r.column;
            dbus_message_append_args(m, DBUS_TYPE_INT32, &row, DBUS_TYPE_INT32, &column, DBUS_TYPE_INVALID);
            break;
        }
    }
    return m;
}

}  // namespace

// Opens one level of variant, so the readers below serve both method replies and property reads.
// The iterator points into the reply and is usable only while that message lives. False means the
// reply has no arguments.
bool firstArgument(DBusMessage* reply, DBusMessageIter& out) {
    if (!dbus_message_iter_init(reply, &out)) return false;
    if (dbus_message_iter_get_arg_type(&out) == DBUS_TYPE_VARIANT) {
        DBusMessageIter inner;
        dbus_message_iter_recurse(&out, &inner);
        out = inner;
    }
    return true;
}

std::optional<std::string> stringIn(DBusMessage* reply) {
    DBusMessageIter it;
    if (!firstArgument(reply, it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_STRING) return std::nullopt;
    const char* text = nullptr;
    dbus_message_iter_get_basic(&it, &text);
    // The text belongs to the message, so it is copied before the message is released.
    return std::string(text ? text : "");
}

void exchange(AtspiClient& client, const std::vector<BulkRequest>& requests,
              const std::function<void(const BulkRequest&, DBusMessage*)>& onReply) {
    // The vector's own request is handed over: callers find its place by its address.
    exchangeGrowing(client, {requests.begin(), requests.end()},
                    [&](size_t index, const BulkRequest&, DBusMessage* reply, std::deque<BulkRequest>&) {
                        // Nothing is added to the queue here, so an index in it is also the index
                        // in the caller's vector.
                        onReply(requests[index], reply);
                    });
}

// Alternates between filling the window and taking one reply. With 200 reachable requests, 96 go
// out, the first reply is awaited, then request 97 is sent, and so on. Returns once nothing is
// unsent or waiting; callbacks run inside this call.
void exchangeGrowing(AtspiClient& client, std::deque<BulkRequest> requests,
                     const std::function<void(size_t, const BulkRequest&, DBusMessage*, std::deque<BulkRequest>&)>& onReply) {
    // A deque: requests added by a reply leave those before them in place.
    std::deque<std::pair<DBusPendingCall*, size_t>> waiting;
    size_t next = 0;
    auto busName = [&](size_t i) {
        auto* o = objectOf(requests[i].element);
        return std::string(o->app && o->app->bus_name ? o->app->bus_name : "");
    };
    // Both checks are needed: the last reply awaited may still add requests.
    while (next < requests.size() || !waiting.empty()) {
        while (next < requests.size() && waiting.size() < bulkWindow) {
            const BulkRequest& r = requests[next];
            auto* o = objectOf(r.element);
            // Checked at sending time, so requests queued for an application that was marked hung
            // during this run are skipped too.
            bool reachable = o->app && o->app->bus && o->app->bus_name && o->path && !client.isHung(o->app->bus_name);
            if (DBusMessage* call = reachable ? callFor(r) : nullptr) {
                DBusPendingCall* pending = nullptr;
                // libdbus can report success yet leave the pending call null when the connection
                // is closed.
                if (dbus_connection_send_with_reply(o->app->bus, call, &pending, replyTimeoutMs) && pending)
                    waiting.emplace_back(pending, next);
                dbus_message_unref(call);
            }
            // Advances for skipped requests as well, otherwise the loop would never get past them.
            ++next;
        }
        if (waiting.empty()) continue;
        auto [pending, index] = waiting.front();
        waiting.pop_front();
        dbus_pending_call_block(pending);
        // The stolen reply is owned here and released at the end of the round, so a callback must
        // copy whatever it wants to keep.
        DBusMessage* reply = dbus_pending_call_steal_reply(pending);
        dbus_pending_call_unref(pending);
        if (!reply) continue;
        if (dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN) {
            onReply(index, requests[index], reply, requests);  // adding to a deque leaves its elements in place
        } else if (dbus_message_is_error(reply, DBUS_ERROR_NO_REPLY) || dbus_message_is_error(reply, DBUS_ERROR_TIMEOUT)) {
            // Only silence counts. Another error, such as an unknown method, shows that the
            // application answers, and is dropped without a callback.
            client.markHung(busName(index));
            // The rest waiting on it would each time out as well.
            std::erase_if(waiting, [&](auto& w) {
                // If request 3 to A times out while 4 (A), 5 (B) and 6 (A) wait, 4 and 6 are
                // cancelled and 5 stays.
                if (busName(w.second) != busName(index)) return false;
                dbus_pending_call_cancel(w.first);
                dbus_pending_call_unref(w.first);
                return true;
            });
        }
        dbus_message_unref(reply);
    }
}

// An empty array gives an empty list, while a reply that is not an array gives nullopt. Null
// references are left out, so a position in the result can differ from the child's index.
std::optional<std::vector<OwnedAccessible>> childrenIn(DBusMessage* reply) {
    DBusMessageIter it, item;
    if (!firstArgument(reply, it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY) return std::nullopt;
    std::vector<OwnedAccessible> children;
    dbus_message_iter_recurse(&it, &item);
    while (dbus_message_iter_get_arg_type(&item) == DBUS_TYPE_STRUCT) {
        // Reads the reference and moves on to the next.
        if (AtspiAccessible* child = _atspi_dbus_consume_accessible(&item)) children.emplace_back(child);
    }
    return children;
}

std::optional<int> intIn(DBusMessage* reply) {
    DBusMessageIter it;
    if (!firstArgument(reply, it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_INT32) return std::nullopt;
    dbus_int32_t n;
    dbus_message_iter_get_basic(&it, &n);
    return int(n);
}

std::optional<uint32_t> unsignedIn(DBusMessage* reply) {
    DBusMessageIter it;
    if (!firstArgument(reply, it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_UINT32) return std::nullopt;
    dbus_uint32_t n;
    dbus_message_iter_get_basic(&it, &n);
    return uint32_t(n);
}

std::optional<double> doubleIn(DBusMessage* reply) {
    DBusMessageIter it;
    if (!firstArgument(reply, it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_DOUBLE) return std::nullopt;
    double d;
    dbus_message_iter_get_basic(&it, &d);
    return d;
}

// Fewer than four leading 32-bit integers gives nullopt, never a partly filled frame.
std::optional<std::array<int, 4>> extentsIn(DBusMessage* reply) {
    DBusMessageIter it, field;
    if (!firstArgument(reply, it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_STRUCT) return std::nullopt;
    dbus_message_iter_recurse(&it, &field);
    std::array<int, 4> v{};
    for (int i = 0; i < 4; ++i) {
        if (dbus_message_iter_get_arg_type(&field) != DBUS_TYPE_INT32) return std::nullopt;
        dbus_int32_t n;
        dbus_message_iter_get_basic(&field, &n);
        v[i] = n;
        dbus_message_iter_next(&field);
    }
    return v;
}

// The bit is the name's place in the table: Text is second, giving 2, and Selection sixth, giving
// 32. Reordering the table changes the meaning of every set.
uint32_t interfaceBit(std::string_view name) {
    static const char* const known[] = {"org.a11y.atspi.Component", "org.a11y.atspi.Text", "org.a11y.atspi.Value",
                                        "org.a11y.atspi.Action", "org.a11y.atspi.EditableText", "org.a11y.atspi.Selection"};
    for (uint32_t i = 0; i < std::size(known); ++i)
        if (name == known[i]) return 1u << i;
    return 0;
}

std::optional<uint32_t> interfacesIn(DBusMessage* reply) {
    DBusMessageIter it, item;
    if (!firstArgument(reply, it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY) return std::nullopt;
    dbus_message_iter_recurse(&it, &item);
    uint32_t bits = 0;
    // Reads at most 64 names, however long the list is. Component and Action together give 1 | 8 =
    // 9.
    for (int i = 0; i < 64 && dbus_message_iter_get_arg_type(&item) == DBUS_TYPE_STRING; ++i) {
        const char* name = nullptr;
        dbus_message_iter_get_basic(&item, &name);
        bits |= interfaceBit(name ? name : "");
        dbus_message_iter_next(&item);
    }
    return bits;
}

std::optional<uint64_t> statesIn(DBusMessage* reply) {
    DBusMessageIter it, item;
    if (!firstArgument(reply, it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY) return std::nullopt;
    dbus_message_iter_recurse(&it, &item);
    uint64_t bits = 0;
    for (int i = 0; i < 2 && dbus_message_iter_get_arg_type(&item) == DBUS_TYPE_UINT32; ++i) {
        dbus_uint32_t word;
        dbus_message_iter_get_basic(&item, &word);
        // The low word comes first, so state 33 is bit 1 of the second word. Widening before the
        // shift keeps the upper half from being lost.
        bits |= uint64_t(word) << (32 * i);
        dbus_message_iter_next(&item);
    }
    return bits;
}

OwnedAccessible accessibleIn(DBusMessage* reply) {
    DBusMessageIter it;
    if (!firstArgument(reply, it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_STRUCT) return nullptr;
    return OwnedAccessible(_atspi_dbus_consume_accessible(&it));
}

std::optional<std::vector<OwnedAccessible>> relationTargetsIn(DBusMessage* reply, uint32_t type, size_t most) {
    DBusMessageIter it, relation;
    if (!firstArgument(reply, it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY) return std::nullopt;
    std::vector<OwnedAccessible> targets;
    dbus_message_iter_recurse(&it, &relation);
    for (; dbus_message_iter_get_arg_type(&relation) == DBUS_TYPE_STRUCT; dbus_message_iter_next(&relation)) {
        DBusMessageIter field, target;
        dbus_message_iter_recurse(&relation, &field);
        if (dbus_message_iter_get_arg_type(&field) != DBUS_TYPE_UINT32) return std::nullopt;
        dbus_uint32_t relationType;
        dbus_message_iter_get_basic(&field, &relationType);
        // A malformed relation discards the whole result, even targets already collected.
        if (!dbus_message_iter_next(&field) || dbus_message_iter_get_arg_type(&field) != DBUS_TYPE_ARRAY) return std::nullopt;
        if (relationType != type) continue;
        dbus_message_iter_recurse(&field, &target);
        // The limit covers all relations of this type together, not each one.
        while (targets.size() < most && dbus_message_iter_get_arg_type(&target) == DBUS_TYPE_STRUCT)
            if (AtspiAccessible* a = _atspi_dbus_consume_accessible(&target)) targets.emplace_back(a);
    }
    return targets;
}

std::optional<std::vector<OwnedAccessible>> listChildren(AtspiClient& client, AtspiAccessible* parent) {
    std::optional<std::vector<OwnedAccessible>> children;
    // The exchange finishes before returning, so the callback can write to the local variable,
    // which stays nullopt if the call fails.
    exchange(client, {{parent, &calls::children}},
             [&](const BulkRequest&, DBusMessage* reply) { children = childrenIn(reply); });
    return children;
}

}  // namespace brivane::platform::linux_backend
