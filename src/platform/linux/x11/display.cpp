/*
 * Turns Xlib's callbacks and raw window properties into plain answers about the desktop's windows.
 * Error handlers feed process-wide state: a failed request leaves its code for takeLastError, and
 * a dead connection sets a flag that is never cleared and that the queries test so as to return
 * empty results. Property reads share one helper that copies the data out of Xlib's memory, and
 * callers decode it by format and count. On top of these reads sit the operations that change
 * something: raising a window, and a round trip through the window manager that shows it has
 * caught up.
 */
#include "platform/linux/x11/display.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <thread>

namespace brivane::platform::linux_backend {

namespace {
// One slot for the whole process: a later error on any recorded connection overwrites an earlier
// one.
std::atomic<int> lastError{0};
std::mutex ignoredMutex;
std::set<Display*> ignored;
std::atomic<bool> lost{false};

// The exchange lets only the first lost connection print the message, however many connections die
// after it.
int connectionLost(Display*) {
    if (!lost.exchange(true))
        std::fprintf(stderr, "BrivaneComputerHelper: the X display went away; requests that need it now fail\n");
    return 0;
}

// Returning from here, rather than exiting, leaves the connection marked dead:
// Xlib sends nothing more on it and its calls fail at once.
void keepRunning(Display*, void*) {}

// Xlib ignores the returned value. What matters is returning at all, since the default handler
// would end the process.
int recordError(Display* display, XErrorEvent* event) {
    {
        std::lock_guard lock(ignoredMutex);
        if (ignored.count(display)) return 0;
    }
    lastError = event->error_code;
    return 0;
}
}  // namespace

void installErrorHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        // XInitThreads has to come before other Xlib calls, which is why openDisplay runs this
        // function before it opens anything.
        XInitThreads();
        XSetErrorHandler(recordError);
        XSetIOErrorHandler(connectionLost);
    });
}

Display* openDisplay() {
    installErrorHandler();
    Display* display = XOpenDisplay(nullptr);
    // Unlike the two handlers above, which are global, this one belongs to a single connection, so
    // it can only be set once the display is open.
    if (display) XSetIOErrorExitHandler(display, keepRunning, nullptr);
    return display;
}

bool displayLost() { return lost; }

// Reads and clears in one step. Xlib learns of a failed one-way request only when it next reads
// from the server, so sync the connection before asking whether that request failed.
int takeLastError() { return lastError.exchange(0); }

void ignoreErrorsOn(Display* display, bool ignore) {
    std::lock_guard lock(ignoredMutex);
    if (ignore)
        ignored.insert(display);
    else
        ignored.erase(display);
}

std::unique_ptr<X11> X11::open() {
    Display* display = openDisplay();
    if (!display) return nullptr;
    auto x = std::make_unique<X11>();
    x->display = display;
    x->root = DefaultRootWindow(display);
    return x;
}

// The probe window exists only if syncWithWindowManager created it, and must go while the
// connection is still open.
X11::~X11() {
    if (display && probe_) XDestroyWindow(display, probe_);
    if (display) XCloseDisplay(display);
}

// False means the atom is created when no client has named it yet, so None comes back here only
// for a lost display.
Atom X11::atom(const char* name) { return displayLost() ? None : XInternAtom(display, name, False); }

std::vector<unsigned char> X11::property(Window window, Atom name, Atom type, int& format, unsigned long& count) {
    if (displayLost()) return {};
    Atom actualType = None;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    count = 0;
    format = 0;
    // The length is in 32-bit units, so 1 << 20 reads at most 4 MiB; anything beyond that is left
    // unread.
    if (XGetWindowProperty(display, window, name, 0, 1 << 20, False, type, &actualType, &format, &count, &after,
                           &data) != Success ||
        !data) {
        count = 0;
        return {};
    }
    // Xlib hands over format 32 items as C longs, not as 4-byte values. On 64-bit Linux three
    // windows therefore take 24 bytes, and callers must step by sizeof(long).
    size_t unit = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
    std::vector<unsigned char> bytes(data, data + count * unit);
    XFree(data);
    return bytes;
}

std::vector<Window> X11::clientList(bool stacking) {
    if (displayLost()) return {};
    int format;
    unsigned long count;
    auto bytes = property(root, atom(stacking ? "_NET_CLIENT_LIST_STACKING" : "_NET_CLIENT_LIST"), XA_WINDOW, format,
                          count);
    std::vector<Window> out(count);
    // Window is an unsigned long, the same size as each item, so the list can be copied whole.
    if (format == 32 && count) std::memcpy(out.data(), bytes.data(), count * sizeof(long));
    return out;
}

std::optional<Pid> X11::windowPid(Window window) {
    int format;
    unsigned long count;
    auto bytes = property(window, atom("_NET_WM_PID"), XA_CARDINAL, format, count);
    if (format == 32 && count >= 1) {
        long pid;
        std::memcpy(&pid, bytes.data(), sizeof pid);
        return Pid(pid);
    }
    // Also reached when the property has another format or holds no items.
    return clientPid(window);
}

// A program drawn with Xlib alone (or Tk, Motif, an old toolkit) names no
// _NET_WM_PID; the X server knows the process of every local client that
// made a window (the X-Resource extension), though not of a remote one.
std::optional<Pid> X11::clientPid(Window window) {
    int event = 0, error = 0;
    if (displayLost() || !XResQueryExtension(display, &event, &error)) return std::nullopt;
    XResClientIdSpec spec{window, XRES_CLIENT_ID_PID_MASK};
    long found = 0;
    XResClientIdValue* values = nullptr;
    std::optional<Pid> out;
    if (XResQueryClientIds(display, 1, &spec, &found, &values) == Success) {
        // Both tests are needed: the reply may hold other kinds of id, and a value without a
        // process id reads as -1.
        for (long i = 0; i < found; ++i)
            if (XResGetClientIdType(&values[i]) == XRES_CLIENT_ID_PID && XResGetClientPid(&values[i]) > 0) {
                out = Pid(XResGetClientPid(&values[i]));
                break;
            }
        XResClientIdsDestroy(found, values);
    }
    return out;
}

std::optional<std::string> X11::windowTitle(Window window) {
    int format;
    unsigned long count;
    auto bytes = property(window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), format, count);
    // An empty title counts as missing, so it falls through to the older WM_NAME; if that is empty
    // too, the result is nullopt rather than "".
    if (format == 8 && count) return std::string(bytes.begin(), bytes.end());
    bytes = property(window, XA_WM_NAME, AnyPropertyType, format, count);
    if (format == 8 && count) return std::string(bytes.begin(), bytes.end());
    return std::nullopt;
}

std::vector<std::string> X11::stringsProperty(Window window, const char* name) {
    int format;
    unsigned long count;
    auto bytes = property(window, atom(name), AnyPropertyType, format, count);
    std::vector<std::string> out;
    if (format != 8) return out;
    // One or more strings, each ended by a NUL (the last one's may be missing).
    for (size_t start = 0; start < bytes.size();) {
        size_t end = start;
        while (end < bytes.size() && bytes[end]) ++end;
        out.emplace_back(bytes.begin() + long(start), bytes.begin() + long(end));
        // Steps over the NUL. For "xterm\0XTerm\0", 12 bytes, start goes 0, 6, 12 and two strings
        // result; the final NUL adds no empty third one.
        start = end + 1;
    }
    return out;
}

std::optional<Rect> X11::windowFrame(Window window) {
    if (displayLost()) return std::nullopt;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return std::nullopt;
    // The attributes give a position relative to the parent, so the window's own origin is
    // translated instead: a client at 4,28 inside a borderless frame at 100,100 yields 104,128.
    int x = 0, y = 0;
    Window child;
    if (!XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child)) return std::nullopt;
    return Rect{double(x), double(y), double(attributes.width), double(attributes.height)};
}

Window X11::frameWindow(Window client) {
    if (displayLost()) return client;
    Window current = client;
    // Climbs one parent per turn: for a client in a frame, the first turn moves to the frame and
    // the second finds the root above it. If a query fails or 32 levels are not enough, the client
    // itself is the answer.
    for (int i = 0; i < 32; ++i) {
        Window rootWindow, parent, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, current, &rootWindow, &parent, &children, &count)) return client;
        if (children) XFree(children);
        if (parent == rootWindow || parent == 0) return current;
        current = parent;
    }
    return client;
}

bool X11::isViewable(Window window) {
    if (displayLost()) return false;
    XWindowAttributes attributes;
    // IsViewable requires every ancestor to be mapped too, but a viewable window may still be
    // covered by others.
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

bool X11::isHidden(Window window) {
    int format;
    unsigned long count;
    auto bytes = property(window, atom("_NET_WM_STATE"), XA_ATOM, format, count);
    Atom hidden = atom("_NET_WM_STATE_HIDDEN");
    for (unsigned long i = 0; format == 32 && i < count; ++i) {
        long a;
        std::memcpy(&a, bytes.data() + i * sizeof(long), sizeof a);
        if (Atom(a) == hidden) return true;
    }
    return false;
}

std::optional<Window> X11::activeWindow() {
    if (displayLost()) return std::nullopt;
    int format;
    unsigned long count;
    auto bytes = property(root, atom("_NET_ACTIVE_WINDOW"), XA_WINDOW, format, count);
    if (format != 32 || count < 1) return std::nullopt;
    long window;
    std::memcpy(&window, bytes.data(), sizeof window);
    // The window manager may set the property to 0 when no window is active.
    if (!window) return std::nullopt;
    return Window(window);
}

bool X11::activate(Window window) {
    if (displayLost()) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom("_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // from a pager: window managers honour it without focus-stealing checks
    event.xclient.data.l[1] = CurrentTime;
    if (isHidden(window) || !isViewable(window)) XMapRaised(display, window);
    // Window managers listen on the root with these masks. A true result says the message was
    // sent, not that the window was raised.
    bool sent = XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event) != 0;
    XFlush(display);
    return sent;
}

bool X11::syncWithWindowManager(std::chrono::milliseconds timeout) {
    if (displayLost()) return false;
    int format;
    unsigned long count;
    auto supported = property(root, atom("_NET_SUPPORTED"), XA_ATOM, format, count);
    Atom request = atom("_NET_REQUEST_FRAME_EXTENTS"), extents = atom("_NET_FRAME_EXTENTS");
    bool answers = false;
    for (unsigned long i = 0; format == 32 && i < count; ++i) {
        long a;
        std::memcpy(&a, supported.data() + i * sizeof(long), sizeof a);
        answers = answers || Atom(a) == request;
    }
    // Without this, an unsupporting window manager would cost every caller the full timeout.
    if (!answers) return false;
    if (!probe_) {
        probe_ = XCreateSimpleWindow(display, root, -10, -10, 1, 1, 0, 0, 0);
        XSelectInput(display, probe_, PropertyChangeMask);
    }
    // Removing the old value also raises a PropertyNotify, but with state PropertyDelete, which
    // the loop below skips; only a newly written value ends the wait.
    XDeleteProperty(display, probe_, extents);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = probe_;
    event.xclient.message_type = request;
    event.xclient.format = 32;
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
    auto end = std::chrono::steady_clock::now() + timeout;
    // Checks at least once even with a zero timeout. Only the probe's property events are taken,
    // so others stay queued. The caller's mutex stays held during the sleeps, so the timeout also
    // bounds how long other users of the connection wait.
    do {
        XEvent seen;
        while (XCheckTypedWindowEvent(display, probe_, PropertyNotify, &seen))
            if (seen.xproperty.atom == extents && seen.xproperty.state == PropertyNewValue) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

std::optional<Window> X11::findWindow(Pid pid, const std::optional<std::string>& title,
                                      const std::optional<Rect>& frame) {
    if (displayLost()) return std::nullopt;
    std::optional<Window> best;
    double bestScore = 0;
    auto windows = clientList(true);
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {  // topmost first
        if (windowPid(*it) != pid) continue;
        // Lower is better. A wrong title costs 50, as much as 50 pixels of total frame difference:
        // an exactly placed window with another title (50) beats a rightly titled one 60 pixels
        // off (60).
        double score = 0;
        if (title && windowTitle(*it) != title) score += 50;
        if (frame) {
            if (auto f = windowFrame(*it))
                score += std::abs(f->x - frame->x) + std::abs(f->y - frame->y) + std::abs(f->width - frame->width) +
                         std::abs(f->height - frame->height);
            else
                score += 1000;
        }
        // The strict comparison keeps the topmost window on a tie, so with neither title nor frame
        // given the process's topmost window wins.
        if (!best || score < bestScore) {
            best = *it;
            bestScore = score;
        }
    }
    return best;
}

}  // namespace brivane::platform::linux_backend
