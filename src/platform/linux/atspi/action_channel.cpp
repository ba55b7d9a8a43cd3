#include "platform/linux/atspi/action_channel.h"

#include <atspi/atspi.h>
#include <dbus/dbus.h>

#include <cstring>

namespace brivane::platform::linux_backend {

namespace {

constexpr int addressTimeoutMs = 1000;
constexpr int actionReplyMs = 1500;
// How long an application that has not answered an action may take to answer
// something else before it counts as hung.
constexpr int probeReplyMs = 500;
// Connections kept open; past this many the oldest is closed, long after its
// handler has most likely returned.
constexpr size_t keptLimit = 64;


void release(DBusConnection* connection) {
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
}

}  // namespace

ActionChannel::~ActionChannel() {
    for (auto* connection : used_) release(connection);
}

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
    auto& known = client_.application(busName).actionAddress;
    if (known) return known->empty() ? std::nullopt : known;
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
        if (dbus_message_get_args(reply, &error, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID) && text) address = text;
        dbus_message_unref(reply);
        answered = true;
    } else if (dbus_error_is_set(&error) && std::strcmp(error.name, DBUS_ERROR_NO_REPLY) != 0) {
        answered = true;  // the application said no (Qt has no such object): remember it
    }
    if (dbus_error_is_set(&error)) dbus_error_free(&error);
    if (answered) known = address;
    if (address.empty()) return std::nullopt;
    return address;
}

namespace {
DBusMessage* doActionCall(const char* destination, const char* path, int index) {
    DBusMessage* call = dbus_message_new_method_call(destination, path, "org.a11y.atspi.Action", "DoAction");
    dbus_int32_t which = index;
    if (call && !dbus_message_append_args(call, DBUS_TYPE_INT32, &which, DBUS_TYPE_INVALID)) {
        dbus_message_unref(call);
        return nullptr;
    }
    return call;
}

int doneCode(DBusMessage* reply) {
    DBusError error;
    dbus_error_init(&error);
    dbus_bool_t done = FALSE;
    bool read = dbus_message_get_args(reply, &error, DBUS_TYPE_BOOLEAN, &done, DBUS_TYPE_INVALID);
    if (dbus_error_is_set(&error)) dbus_error_free(&error);
    dbus_message_unref(reply);
    return read && done ? ax_error::success : ax_error::cannotComplete;
}

// Whether the application answers a small request on this connection.
bool answers(DBusConnection* bus, const char* busName) {
    DBusMessage* call = dbus_message_new_method_call(busName, "/org/a11y/atspi/accessible/root",
                                                     "org.a11y.atspi.Accessible", "GetRole");
    if (!call) return false;
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, probeReplyMs, &error);
    dbus_message_unref(call);
    if (dbus_error_is_set(&error)) dbus_error_free(&error);
    if (!reply) return false;
    dbus_message_unref(reply);
    return true;
}
}  // namespace

// Qt runs the action before it answers: a handler that opens a modal dialog
// answers only when the dialog closes. An application that answers other
// requests meanwhile is running the action, not hung: that is a success.
int ActionChannel::performOnSharedBus(AtspiAccessible* element, int index) {
    auto* o = objectOf(element);
    if (!o->app || !o->app->bus_name || !o->app->bus) return ax_error::invalidUIElement;
    DBusMessage* call = doActionCall(o->app->bus_name, o->path, index);
    if (!call) return ax_error::failure;
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(o->app->bus, call, actionReplyMs, &error);
    dbus_message_unref(call);
    if (reply) return doneCode(reply);
    bool timedOut = dbus_error_is_set(&error) && std::strcmp(error.name, DBUS_ERROR_NO_REPLY) == 0;
    if (timedOut && answers(o->app->bus, o->app->bus_name)) {
        dbus_error_free(&error);
        return ax_error::success;
    }
    std::string busName = o->app->bus_name;
    return client_.resultCode(error, &busName);
}

int ActionChannel::perform(AtspiAccessible* element, int index) {
    auto address = addressOf(element);
    if (!address) return performOnSharedBus(element, index);
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_connection_open_private(address->c_str(), &error);
    if (!connection) {
        dbus_error_free(&error);
        client_.application(objectOf(element)->app->bus_name).actionAddress = "";  // gone or refused: the shared bus from now on
        return performOnSharedBus(element, index);
    }
    dbus_connection_set_exit_on_disconnect(connection, FALSE);
    DBusMessage* call = doActionCall(nullptr, objectOf(element)->path, index);
    if (!call) {
        release(connection);  // nothing was sent on it
        return ax_error::failure;
    }
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection, call, actionReplyMs, &error);
    dbus_message_unref(call);
    // Kept open whatever the answer: closing it could hand a handler that is
    // still running the very message it cannot dispatch.
    keep(connection);
    // A late reply on the private connection leaves the application's
    // reads alone: only the action was late.
    if (!reply) return client_.resultCode(error, nullptr);
    return doneCode(reply);
}

}  // namespace brivane::platform::linux_backend
