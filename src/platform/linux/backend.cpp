#include "platform/linux/backend.h"

#include <gio/gio.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/linux/atspi/accessibility.h"
#include "platform/linux/x11/screen_capture.h"
#include "platform/linux/x11/pasteboard.h"
#include "platform/linux/x11/events.h"
#include "platform/linux/atspi/readahead.h"
#include "platform/linux/atspi/client.h"
#include "platform/linux/code_signing.h"
#include "platform/linux/workspace.h"
#include "platform/linux/x11/display.h"
#include "platform/composed.h"
#include "platform/main_loop.h"

namespace brivane::platform::linux_backend {

namespace {

class SteadyClock final : public Clock {
public:
    double now() override {
        // Seconds with a fraction, so 1500 ms reads as 1.5. The steady clock starts at an
        // arbitrary point: only differences between two readings mean anything, and setting the
        // wall clock does not disturb them.
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    void sleep(std::chrono::microseconds duration) override {
        // A zero or negative duration, such as a deadline already passed, returns at once.
        if (duration.count() > 0) std::this_thread::sleep_for(duration);
    }
};

// Synthetic input changes what applications show, so values read ahead
// before it must not answer after it.
class InputForgetsReadAhead final : public Events {
public:
    InputForgetsReadAhead(Events& inner, ReadAhead& fetched) : inner_(inner), fetched_(fetched) {}
    bool createEventSource() override { return inner_.createEventSource(); }
    // The comma runs forget() to its end first, so its lock is released before the event is posted
    // and is not held while the inner object works.
    bool postMouse(const MouseEvent& event) override { return forget(), inner_.postMouse(event); }
    bool postScroll(const ScrollEvent& event) override { return forget(), inner_.postScroll(event); }
    bool postKey(const KeyEvent& event) override { return forget(), inner_.postKey(event); }

private:
    void forget() {
        AtspiLock lock(atspiMutex());
        fetched_.changedByUs();
    }
    Events& inner_;
    ReadAhead& fetched_;
};

// Each request is a read of its own: nothing fetched ahead for an earlier
// request answers it, whichever thread runs it.
class RequestLoop final : public MainLoop {
public:
    explicit RequestLoop(ReadAhead& fetched) : fetched_(fetched) {}
    void beginRequest() override {
        AtspiLock lock(atspiMutex());
        fetched_.beginRequest();
    }
    void endRequest() override {
        AtspiLock lock(atspiMutex());
        fetched_.endRequest();
    }

private:
    ReadAhead& fetched_;
};

// The parts of the Linux desktop, built before the platform that hands them out.
struct LinuxParts {
    LinuxParts(std::unique_ptr<AtspiClient> atspiClient, std::unique_ptr<X11> display,
               std::unique_ptr<X11Clipboard> x11Clipboard)
        : client(std::move(atspiClient)),
          x11(std::move(display)),
          clipboard(std::move(x11Clipboard)),
          atspi(*client, x11.get()),
          linuxWorkspace(atspi, *x11),
          xtest(*x11),
          input(xtest, atspi.readAhead()),
          capture(*x11),
          requestLoop(atspi.readAhead()) {}
    // The AT-SPI client: its lock, start, event clock and what it knows of
    // each application. First, so that it outlives every part using it.
    std::unique_ptr<AtspiClient> client;
    std::unique_ptr<X11> x11;
    std::unique_ptr<X11Clipboard> clipboard;
    AtspiAccessibility atspi;
    LinuxWorkspace linuxWorkspace;
    XTestEvents xtest;
    InputForgetsReadAhead input;
    X11Capture capture;
    ProcessIdentity signing;
    RequestLoop requestLoop;
    SteadyClock steadyClock;
};

class LinuxPlatform final : private LinuxParts, public ComposedPlatform {
public:
    LinuxPlatform(std::unique_ptr<AtspiClient> client, std::unique_ptr<X11> display,
                  std::unique_ptr<X11Clipboard> x11Clipboard)
        : LinuxParts(std::move(client), std::move(display), std::move(x11Clipboard)),
          ComposedPlatform("linux", atspi, linuxWorkspace, input, *clipboard, capture, signing, requestLoop, steadyClock) {}
};

// Whether the session bus knows an accessibility bus, asked with a short timeout.
bool accessibilityBusAnswers() {
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!session) return false;
    // Only the arrival of a reply counts; the address in it is dropped. An error, a reply of
    // another type than one string, or a second without an answer gives null.
    GVariant* reply = g_dbus_connection_call_sync(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                                  "GetAddress", nullptr, G_VARIANT_TYPE("(s)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    g_object_unref(session);
    if (!reply) return false;
    g_variant_unref(reply);
    return true;
}

}  // namespace

bool desktopReachable() {
    installErrorHandler();
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    // This connection was only a probe; make() opens its own.
    XCloseDisplay(display);
    return accessibilityBusAnswers();
}

std::unique_ptr<Platform> make(std::string& error) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        error = "no X display: DISPLAY is not set";
        return nullptr;
    }
    auto x11 = X11::open();
    if (!x11) {
        error = "cannot open the X display '" + std::string(display) + "'";
        return nullptr;
    }
    if (GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        g_object_unref(session);
    } else {
        error = "no D-Bus session bus (DBUS_SESSION_BUS_ADDRESS)";
        return nullptr;
    }
    auto client = std::make_unique<AtspiClient>();
    if (!accessibilityBusAnswers() || !client->start()) {
        error = "the accessibility bus does not answer (start at-spi-bus-launcher in the session)";
        return nullptr;
    }
    auto clipboard = X11Clipboard::open();
    if (!clipboard) {
        error = "cannot open the X display for the clipboard";
        return nullptr;
    }
    return std::make_unique<LinuxPlatform>(std::move(client), std::move(x11), std::move(clipboard));
}

}  // namespace brivane::platform::linux_backend
