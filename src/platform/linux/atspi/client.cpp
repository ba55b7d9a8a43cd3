#include "platform/linux/atspi/client.h"

#include <atspi/atspi.h>
#include <dbus/dbus.h>
#include <gio/gio.h>

#include <chrono>
#include <map>

namespace brivane::platform::linux_backend {

namespace {
// Calls to an application wait at most this long; a hung one is then skipped
// for hungSkip before it is asked again.
constexpr int callTimeoutMs = 1500;
constexpr auto hungSkip = std::chrono::seconds(3);
constexpr int sessionCallTimeoutMs = 1500;

// The connection libatspi made to the accessibility bus, held to see it close.
DBusConnection* joinedBus = nullptr;

std::map<std::string, std::chrono::steady_clock::time_point>& hungUntil() {
    static auto* map = new std::map<std::string, std::chrono::steady_clock::time_point>;
    return *map;
}
}  // namespace

std::recursive_mutex& atspiMutex() {
    // Never destroyed: element handles may be released during static destruction.
    static auto* mutex = new std::recursive_mutex;
    return *mutex;
}

bool enableSessionAccessibility() {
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

bool startAtspi() {
    AtspiLock lock(atspiMutex());
    static int state = 0;  // 0 not tried, 1 up, -1 failed
    if (state != 0) return state > 0;
    // Applications that watch the switch (Firefox) join the bus once it is on.
    enableSessionAccessibility();
    if (atspi_init() < 0) {
        state = -1;
        return false;
    }
    // libatspi otherwise gives an application first seen in the last 15 s a 15 s timeout.
    atspi_set_timeout(callTimeoutMs, callTimeoutMs);
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop) {
        state = -1;
        return false;
    }
    GError* error = nullptr;
    atspi_accessible_get_child_count(desktop, &error);
    if (error) {
        g_error_free(error);
        g_object_unref(desktop);
        state = -1;
        return false;
    }
    // Switches libatspi's cache on for every application; change signals keep it fresh.
    atspi_accessible_set_cache_mask(desktop, ATSPI_CACHE_DEFAULT);
    g_object_unref(desktop);
    if ((joinedBus = atspi_get_a11y_bus())) dbus_connection_ref(joinedBus);
    state = 1;
    return true;
}

bool accessibilityBusLost() {
    AtspiLock lock(atspiMutex());
    if (!joinedBus) return false;
    // The close is seen when libatspi's watch reads the connection.
    pumpEvents();
    return !dbus_connection_get_is_connected(joinedBus);
}

void pumpEvents() {
    AtspiLock lock(atspiMutex());
    // Every call pumps; signals cannot usefully arrive faster than a
    // millisecond apart, and a read makes thousands of calls.
    static std::chrono::steady_clock::time_point last;
    auto now = std::chrono::steady_clock::now();
    if (now - last < std::chrono::milliseconds(1)) return;
    for (int i = 0; i < 10000 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
    last = std::chrono::steady_clock::now();
}

int resultCode(GError* error, const std::string& busName) {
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

void markHung(const std::string& busName) {
    AtspiLock lock(atspiMutex());
    hungUntil()[busName] = std::chrono::steady_clock::now() + hungSkip;
}

bool isHung(const std::string& busName) {
    AtspiLock lock(atspiMutex());
    auto& map = hungUntil();
    auto it = map.find(busName);
    if (it == map.end()) return false;
    if (std::chrono::steady_clock::now() < it->second) return true;
    map.erase(it);
    return false;
}

void GObjectDeleter::operator()(void* object) const {
    if (!object) return;
    AtspiLock lock(atspiMutex());
    g_object_unref(object);
}

}  // namespace brivane::platform::linux_backend
