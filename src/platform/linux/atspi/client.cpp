#include "platform/linux/atspi/client.h"

#include <atspi/atspi.h>
#include <dbus/dbus.h>
#include <gio/gio.h>

#include <cstring>

namespace brivane::platform::linux_backend {

namespace {
// Calls to an application wait at most this long; a hung one is then skipped
// for hungSkip before it is asked again.
constexpr int callTimeoutMs = 1500;
constexpr auto hungSkip = std::chrono::seconds(3);
constexpr int sessionCallTimeoutMs = 1500;
}  // namespace

std::recursive_mutex& atspiMutex() {
    // Never destroyed: element handles may be released during static destruction.
    static auto* mutex = new std::recursive_mutex;
    return *mutex;
}

AtspiClient::~AtspiClient() {
    AtspiLock lock(mutex());
    if (focusListener_) {
        atspi_event_listener_deregister(focusListener_, "object:state-changed:focused", nullptr);
        g_object_unref(focusListener_);
    }
    for (auto& [bus, known] : applications_)
        if (known.focused) g_object_unref(known.focused);
    if (joinedBus_) dbus_connection_unref(joinedBus_);
    if (session_) g_object_unref(session_);
}

bool AtspiClient::enableSessionAccessibility() {
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!session) return false;
    bool enabled = false;
    GVariant* reply = g_dbus_connection_call_sync(
        session, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.a11y.Status", "IsEnabled"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
        sessionCallTimeoutMs, nullptr, nullptr);
    if (reply) {
        GVariant* inner = nullptr;
        g_variant_get(reply, "(v)", &inner);
        enabled = inner && g_variant_is_of_type(inner, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(inner);
        if (inner) g_variant_unref(inner);
        g_variant_unref(reply);
    }
    if (!enabled) {
        reply = g_dbus_connection_call_sync(
            session, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
            g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(TRUE)), nullptr,
            G_DBUS_CALL_FLAGS_NONE, sessionCallTimeoutMs, nullptr, nullptr);
        enabled = reply != nullptr;
        if (reply) g_variant_unref(reply);
    }
    g_object_unref(session);
    return enabled;
}

bool AtspiClient::start() {
    AtspiLock lock(mutex());
    if (start_ != Start::untried) return start_ == Start::up;
    start_ = Start::failed;
    // GIO's shared session-bus connection ends the process when the bus goes
    // away; the helper keeps serving instead. Held while the client lives,
    // so every user of the shared connection meanwhile gets this one.
    if ((session_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)))
        g_dbus_connection_set_exit_on_close(session_, FALSE);
    // Applications that watch the switch (Firefox) join the bus once it is on.
    enableSessionAccessibility();
    if (atspi_init() < 0) return false;
    // libatspi otherwise gives an application first seen in the last 15 s a 15 s timeout.
    atspi_set_timeout(callTimeoutMs, callTimeoutMs);
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop) return false;
    GError* error = nullptr;
    atspi_accessible_get_child_count(desktop, &error);
    if (error) {
        g_error_free(error);
        g_object_unref(desktop);
        return false;
    }
    // Switches libatspi's cache on for every application; change signals keep it fresh.
    atspi_accessible_set_cache_mask(desktop, ATSPI_CACHE_DEFAULT);
    g_object_unref(desktop);
    if ((joinedBus_ = atspi_get_a11y_bus())) dbus_connection_ref(joinedBus_);
    // Where each application's keyboard focus is, so that finding it takes
    // one question instead of a search through the window (a word
    // processor's took 40-60 ms, once per settle sample).
    focusListener_ = atspi_event_listener_new(&AtspiClient::onFocusChange, this, nullptr);
    if (!atspi_event_listener_register(focusListener_, "object:state-changed:focused", &error)) {
        if (error) g_error_free(error);
        error = nullptr;
        g_object_unref(focusListener_);
        focusListener_ = nullptr;
    }
    start_ = Start::up;
    return true;
}

bool AtspiClient::busLost() {
    AtspiLock lock(mutex());
    if (!joinedBus_) return false;
    // The close is seen when libatspi's watch reads the connection.
    pumpEvents();
    return !dbus_connection_get_is_connected(joinedBus_);
}

void AtspiClient::pumpEvents() {
    AtspiLock lock(mutex());
    // Every call pumps; signals cannot usefully arrive faster than a
    // millisecond apart, and a read makes thousands of calls.
    auto now = std::chrono::steady_clock::now();
    if (now - lastPump_ < std::chrono::milliseconds(1)) return;
    for (int i = 0; i < 10000 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
    lastPump_ = std::chrono::steady_clock::now();
}

AtspiClient::Application& AtspiClient::application(const std::string& busName) { return applications_[busName]; }

void AtspiClient::onFocusChange(AtspiEvent* event, void* data) {
    auto& client = *static_cast<AtspiClient*>(data);
    AtspiLock lock(client.mutex());
    auto* o = event->source ? objectOf(event->source) : nullptr;
    if (o && o->app && o->app->bus_name) {
        if (event->detail1) {
            client.noteFocused(o->app->bus_name, event->source);
        } else if (AtspiAccessible*& focused = client.application(o->app->bus_name).focused; focused == event->source) {
            g_object_unref(focused);
            focused = nullptr;
        }
    }
    g_boxed_free(atspi_event_get_type(), event);
}

void AtspiClient::noteFocused(const std::string& busName, AtspiAccessible* element) {
    AtspiLock lock(mutex());
    AtspiAccessible*& focused = application(busName).focused;
    if (focused == element) return;
    if (focused) g_object_unref(focused);
    focused = element ? static_cast<AtspiAccessible*>(g_object_ref(element)) : nullptr;
}

AtspiAccessible* AtspiClient::lastFocused(const std::string& busName) {
    AtspiLock lock(mutex());
    pumpEvents();
    auto known = applications_.find(busName);
    return known == applications_.end() ? nullptr : known->second.focused;
}

std::optional<Pid> AtspiClient::processId(AtspiAccessible* accessible) {
    AtspiLock lock(mutex());
    auto* o = objectOf(accessible);
    std::string bus = o && o->app && o->app->bus_name ? o->app->bus_name : "";
    auto& known = application(bus);
    if (known.pid) return known.pid;
    GError* error = nullptr;
    guint pid = atspi_accessible_get_process_id(accessible, &error);
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    known.pid = Pid(pid);
    return known.pid;
}

int AtspiClient::resultCode(GError* error, const std::string& busName) {
    if (!error) return ax_error::success;
    std::string message = error->message ? error->message : "";
    g_error_free(error);
    if (message.find("hung") != std::string::npos || message.find("Did not receive a reply") != std::string::npos ||
        message.find("imeout") != std::string::npos || message.find("imed out") != std::string::npos) {
        markHung(busName);
        return ax_error::cannotComplete;
    }
    if (message.find("Method") != std::string::npos && message.find("doesn't exist") != std::string::npos)
        return ax_error::attributeUnsupported;
    return ax_error::invalidUIElement;
}

int AtspiClient::resultCode(DBusError& error, const std::string* hungBus) {
    bool timedOut = dbus_error_is_set(&error) && std::strcmp(error.name, DBUS_ERROR_NO_REPLY) == 0;
    int code = timedOut ? ax_error::cannotComplete
               : std::strstr(error.message ? error.message : "", "does not exist") ||
                       std::strcmp(error.name ? error.name : "", DBUS_ERROR_UNKNOWN_OBJECT) == 0
                   ? ax_error::invalidUIElement
                   : ax_error::failure;
    if (dbus_error_is_set(&error)) dbus_error_free(&error);
    if (timedOut && hungBus) markHung(*hungBus);
    return code;
}

void AtspiClient::markHung(const std::string& busName) {
    AtspiLock lock(mutex());
    application(busName).hungUntil = std::chrono::steady_clock::now() + hungSkip;
}

bool AtspiClient::isHung(const std::string& busName) {
    AtspiLock lock(mutex());
    auto it = applications_.find(busName);
    if (it == applications_.end()) return false;
    return std::chrono::steady_clock::now() < it->second.hungUntil;
}

void GObjectDeleter::operator()(void* object) const {
    if (!object) return;
    AtspiLock lock(atspiMutex());
    g_object_unref(object);
}

}  // namespace brivane::platform::linux_backend
