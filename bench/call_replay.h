// Sending a recorded read's calls again, from connections of this process's
// own to the same peers, with nothing done with the answers.
#pragma once

#include <atspi/atspi.h>

#include "call_recording.h"

namespace brivane::bench {

// The accessibility bus's address, as its launcher on the session bus gives it.
inline std::optional<std::string> accessibilityBusAddress() {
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

inline DBusConnection* joinBus(const std::string& address) {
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

inline void leaveBus(DBusConnection* connection) {
    if (!connection) return;
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
}

// Sends the calls again from `connection`, at most `window` outstanding at a
// time, and waits for every answer. Milliseconds, or nothing when the bus
// stopped answering; `errors` counts error answers.
inline std::optional<double> replay(DBusConnection* connection, const std::vector<DBusMessage*>& calls,
                                    size_t window, int& errors) {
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
    std::vector<int> depths;  // of each call: 1 + the depth of the answer that named its object
};

inline std::optional<std::string> applicationAddress(const std::string& busAddress, const std::string& busName) {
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

inline std::vector<Route> routesOf(const Recording& recording, const std::string& busAddress) {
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
        route->depths.push_back(call.depth);
    }
    return routes;
}

// The whole replay: each connection's calls in turn (a read talks to one application,
// so there is one in practice). Nothing when any connection stopped answering.
inline std::optional<double> replayAll(const std::vector<Route>& routes, size_t window, int& errors) {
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

// The replay a level at a time: all calls about objects named at one depth
// sent at once, and every answer taken before the next level. No reader can
// ask about an object before an answer has named it, so this is the floor of
// a read that nests as deep as the recorded one.
inline std::optional<double> replayByLevel(const std::vector<Route>& routes, int& errors) {
    double total = 0;
    errors = 0;
    for (const auto& route : routes) {
        if (!route.own) return std::nullopt;
        std::map<int, std::vector<DBusMessage*>> levels;
        for (size_t i = 0; i < route.calls.size(); ++i) levels[route.depths[i]].push_back(route.calls[i]);
        for (auto& [depth, calls] : levels) {
            auto took = replay(route.own, calls, calls.size(), errors);
            if (!took) return std::nullopt;
            total += *took;
        }
    }
    return total;
}

}  // namespace brivane::bench
