// The AT-SPI client: the one owner of what the backend knows of the
// accessibility bus and of each application on it. libatspi is not
// thread-safe, so every call into it (and every release of one of its
// objects) holds one lock; the client hands it out. Made once by the
// backend's assembly; the element helpers take it by reference.
#pragma once

#include <glib.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/types.h"

typedef struct _AtspiAccessible AtspiAccessible;
typedef struct _AtspiObject AtspiObject;
typedef struct _AtspiEvent AtspiEvent;
typedef struct _AtspiEventListener AtspiEventListener;
typedef struct _GDBusConnection GDBusConnection;
typedef struct DBusConnection DBusConnection;
typedef struct DBusError DBusError;

namespace brivane::platform::linux_backend {

// The lock around libatspi. It is as wide as what it guards: libatspi keeps
// one connection and one cache for the whole process, and an element handle
// the core still holds may be released after the backend is gone (so it is
// never destroyed). It is the only process-wide object of the backend.
std::recursive_mutex& atspiMutex();
using AtspiLock = std::lock_guard<std::recursive_mutex>;

// What is different between toolkits on the bus, asked once per application.
struct Toolkit {
    // Text offsets and insert lengths in UTF-16 code units (Qt) rather
    // than characters, with insert lengths in bytes (GTK).
    bool utf16 = false;
    // GTK 4 (4.8): screen extents are relative to the window, so extents
    // are read relative to the window and placed at the X11 window's
    // position; elements below the window are VISIBLE but never SHOWING;
    // unlabelled widgets are named after their class; every element lists
    // the action groups in reach; a whole text reads "".
    bool gtk4 = false;
    // GTK 2 or 3 through its ATK bridge: the children of a grid or table
    // come last attached first (see reading_order.h).
    bool gtk = false;
    // Gecko (Firefox): the pages of background tabs stay VISIBLE but are
    // not SHOWING, and it keeps SHOWING up to date.
    bool gecko = false;
    // A web engine (Gecko, Chromium): its frames are right as given, and
    // a page's boxes may overflow or fill their parents anywhere, so no
    // tree inside is taken for one measured elsewhere, and no box is
    // hidden for its size. Its Collection search walks the page it
    // holds; elsewhere (GTK through its bridge, LibreOffice) that search
    // walks every child of every container, and a container that builds
    // its children on demand builds them all for it (a spreadsheet's
    // 2^31 cells): there the backend searches itself, through what is
    // on screen.
    bool web = false;
    // Qt: a combo box that is not typed into is named after the option it
    // shows and has no text or selection of its own; the label it names as
    // LABELLED_BY (or the one beside it) says what it chooses.
    bool qt = false;
    // Java (its ATK wrapper): a combo box is named after the option it
    // shows, as Qt's is; its windows have no frame of their own.
    bool java = false;
};

class AtspiClient {
public:
    AtspiClient() = default;
    ~AtspiClient();
    AtspiClient(const AtspiClient&) = delete;
    AtspiClient& operator=(const AtspiClient&) = delete;

    std::recursive_mutex& mutex() const { return atspiMutex(); }

    // Connects libatspi once, with a bounded call timeout and the cache
    // enabled. False when the accessibility bus cannot be reached.
    bool start();
    // Sets the session's accessibility switch (org.a11y.Status.IsEnabled)
    // when it is off: toolkits started from then on, and applications that
    // watch it, export their trees. It stays on for the session, as for any
    // assistive client. False when the session bus did not answer.
    static bool enableSessionAccessibility();
    // Whether the accessibility bus that libatspi joined has gone away (its
    // launcher stopped). libatspi cannot join a new one in the same process:
    // it disposes the objects the helper holds and keeps its applications by
    // bus names that a new bus hands out again.
    bool busLost();
    // Lets libatspi handle queued change signals so its cache stays fresh.
    void pumpEvents();

    // What the backend remembers of one application bus. Bus names are
    // never reused, so a fact stays true while the helper lives. Hold the lock.
    struct Application {
        std::optional<Pid> pid;
        std::optional<Toolkit> toolkit;
        // Until then the application is taken for hung and asked nothing.
        std::chrono::steady_clock::time_point hungUntil{};
        // The private bus its actions are sent on; "" when it has none.
        std::optional<std::string> actionAddress;
        // The element it last said took the keyboard focus, until it says
        // that one lost it, or where a search last found the focus
        // (libatspi's object, referenced).
        AtspiAccessible* focused = nullptr;
    };
    Application& application(const std::string& busName);
    // The element an application last said took the keyboard focus, as the
    // focus events of every application are followed from the start; null
    // when it said nothing since. Whether it still has it is for the caller
    // to ask: an event can be missed.
    AtspiAccessible* lastFocused(const std::string& busName);
    // Notes where a search found the focus, for a toolkit that announces
    // nothing (GTK 4.8): the next question starts there.
    void noteFocused(const std::string& busName, AtspiAccessible* element);

    // Process id of an application's bus connection, asked once per bus.
    std::optional<Pid> processId(AtspiAccessible* accessible);

    // The one translation of a failed call into the platform's result code
    // (it takes the error). A call that timed out marks its application hung
    // for a short while, so that a walk over a hung application fails fast
    // instead of waiting once per element.
    [[nodiscard]] int resultCode(GError* error, const std::string& busName);
    // The same for a call made on a D-Bus connection of the helper's own (it
    // frees the error). A timeout marks `hungBus` hung unless it is null:
    // an action whose reply is late may still be running, and only the
    // caller can tell (see ActionChannel).
    [[nodiscard]] int resultCode(DBusError& error, const std::string* hungBus);
    bool isHung(const std::string& busName);
    void markHung(const std::string& busName);

private:
    enum class Start { untried, up, failed };
    Start start_ = Start::untried;
    // The connection libatspi made to the accessibility bus, held to see it close.
    DBusConnection* joinedBus_ = nullptr;
    // GIO's shared session-bus connection, held so that it keeps serving
    // when the bus goes away instead of ending the process.
    GDBusConnection* session_ = nullptr;
    std::chrono::steady_clock::time_point lastPump_{};
    AtspiEventListener* focusListener_ = nullptr;
    static void onFocusChange(AtspiEvent* event, void* client);
    std::unordered_map<std::string, Application> applications_;
};

// The most levels any walk through an application's tree goes, up to its
// window or down through trees measured elsewhere: a deeper tree is taken for
// a cycle (an application that names a descendant as a parent).
constexpr int maxTreeDepth = 200;

// The libatspi object behind an accessible, for its bus name, path and connection.
inline AtspiObject* objectOf(AtspiAccessible* a) { return reinterpret_cast<AtspiObject*>(a); }

// Owned reference to a libatspi object.
struct GObjectDeleter {
    void operator()(void* object) const;
};

}  // namespace brivane::platform::linux_backend
