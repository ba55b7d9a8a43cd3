/*
 * Performs an accessibility action over a private D-Bus connection to the application itself
 * instead of the shared accessibility bus. perform() asks addressOf() for the application's own
 * address, opens a connection there, sends DoAction and turns the reply into an ax_error code.
 * Addresses and refusals are remembered by bus name, and connections that carried a call stay open
 * in a bounded queue until they are pushed out or the channel is destroyed.
 */
#include "platform/linux/action_channel.h"

#include <atspi/atspi.h>
#include <dbus/dbus.h>

#include <cstring>

namespace brivane::platform::linux_backend {

namespace {

// Milliseconds. Both waits block the caller, so the first action on an application can take up to
// 2500 ms besides the time to connect.
constexpr int addressTimeoutMs = 1000;
constexpr int actionReplyMs = 1500;
// Connections kept open; past this many the oldest is closed, long after its
// handler has most likely returned.
constexpr size_t keptLimit = 64;


// libdbus wants a private connection closed before its last reference is dropped; unref alone is
// an error there.
void release(DBusConnection* connection) {
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
}

}  // namespace

ActionChannel::~ActionChannel() {
    for (auto* connection : used_) release(connection);
}

// Takes over the caller's reference. With 64 connections kept, the next one closes the one at the
// front first, so the queue never exceeds keptLimit.
void ActionChannel::keep(DBusConnection* connection) {
    if (used_.size() >= keptLimit) {
        release(used_.front());
        used_.pop_front();
    }
    used_.push_back(connection);
}

std::optional<std::string> ActionChannel::addressOf(AtspiAccessible* element) {
    auto* o = objectOf(element);
    if (!o->app || !o->app->bus_name || !o->app->bus) return std::nullopt;
    std::string busName = o->app->bus_name;
    // An empty entry is a remembered refusal: it returns nothing at once, without a second request
    // that would fail the same way.
    if (auto known = addresses_.find(busName); known != addresses_.end())
        return known->second.empty() ? std::nullopt : std::optional(known->second);
    DBusMessage* call = dbus_message_new_method_call(busName.c_str(), "/org/a11y/atspi/accessible/root",
                                                     "org.a11y.atspi.Application", "GetApplicationBusAddress");
    if (!call) return std::nullopt;
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(o->app->bus, call, addressTimeoutMs, &error);
    dbus_message_unref(call);
    std::string address;
    bool answered = false;
    if (reply) {
        const char* text = nullptr;
        // `text` points into the reply, so it is copied before the reply is released.
        if (dbus_message_get_args(reply, &error, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID) && text) address = text;
        dbus_message_unref(reply);
        answered = true;
    } else if (dbus_error_is_set(&error) && std::strcmp(error.name, DBUS_ERROR_NO_REPLY) != 0) {
        answered = true;  // the application said no (Qt has no such object): remember it
    }
    if (dbus_error_is_set(&error)) dbus_error_free(&error);
    // A timeout is not stored, so a busy application is asked again at the next action; an error
    // reply is.
    if (answered) addresses_[busName] = address;
    if (address.empty()) return std::nullopt;
    return address;
}

// Nothing returned means that no action was sent, so the caller can take another way without doing
// it twice. Once the call is sent, the result is a code, even on a timeout.
std::optional<int> ActionChannel::perform(AtspiAccessible* element, int index) {
    auto address = addressOf(element);
    if (!address) return std::nullopt;
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_connection_open_private(address->c_str(), &error);
    if (!connection) {
        dbus_error_free(&error);
        addresses_[objectOf(element)->app->bus_name] = "";  // gone or refused: libatspi from now on
        return std::nullopt;
    }
    dbus_connection_set_exit_on_disconnect(connection, FALSE);
    const char* path = objectOf(element)->path;
    // No destination name: the connection leads straight to the application, with no bus between
    // to route the message.
    DBusMessage* call = dbus_message_new_method_call(nullptr, path, "org.a11y.atspi.Action", "DoAction");
    dbus_int32_t which = index;
    if (!call || !dbus_message_append_args(call, DBUS_TYPE_INT32, &which, DBUS_TYPE_INVALID)) {
        if (call) dbus_message_unref(call);
        release(connection);  // nothing was sent on it
        return std::nullopt;
    }
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection, call, actionReplyMs, &error);
    dbus_message_unref(call);
    // Kept open whatever the answer: closing it could hand a handler that is
    // still running the very message it cannot dispatch.
    keep(connection);
    // A timeout gives cannotComplete, since the action may still be running; an object the
    // application no longer knows gives invalidUIElement; other errors give failure.
    if (!reply) {
        bool timedOut = dbus_error_is_set(&error) && std::strcmp(error.name, DBUS_ERROR_NO_REPLY) == 0;
        int code = timedOut ? ax_error::cannotComplete
                   : std::strstr(error.message ? error.message : "", "does not exist") ||
                           std::strcmp(error.name ? error.name : "", DBUS_ERROR_UNKNOWN_OBJECT) == 0
                       ? ax_error::invalidUIElement
                       : ax_error::failure;
        if (dbus_error_is_set(&error)) dbus_error_free(&error);
        return code;
    }
    dbus_bool_t done = FALSE;
    bool read = dbus_message_get_args(reply, &error, DBUS_TYPE_BOOLEAN, &done, DBUS_TYPE_INVALID);
    if (dbus_error_is_set(&error)) dbus_error_free(&error);
    dbus_message_unref(reply);
    return read && done ? ax_error::success : ax_error::cannotComplete;
}

}  // namespace brivane::platform::linux_backend
