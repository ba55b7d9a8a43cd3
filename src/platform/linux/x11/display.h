// One shared X11 connection with the window-manager queries the backend
// needs (EWMH properties). Callers hold `mutex` around every use of `display`.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace brivane::platform::linux_backend {

// Replaces Xlib's default error handler, which ends the process, with one
// that records the last error; safe to call more than once.
void installErrorHandler();
// Opens the display named by $DISPLAY. If the X server goes away later, Xlib
// would end the process; instead the helper keeps serving, and every request
// that needs the display fails (see displayLost).
Display* openDisplay();
// Whether an X connection of the helper was lost; nothing that needs the
// display can work afterwards.
bool displayLost();
// Error code of the last failed request since the previous call (0: none).
int takeLastError();
// Errors on this connection are dropped rather than recorded: a connection
// that writes to other clients' windows, which may vanish at any moment, must
// not make another thread's request look failed. Undo before closing it.
void ignoreErrorsOn(Display* display, bool ignore);

class X11 {
public:
    // Null when $DISPLAY cannot be opened.
    static std::unique_ptr<X11> open();
    ~X11();

    std::mutex mutex;
    Display* display = nullptr;
    Window root = 0;

    Atom atom(const char* name);
    // Managed top-level windows, bottom to top when `stacking`.
    std::vector<Window> clientList(bool stacking);
    std::optional<Pid> windowPid(Window window);
    // The process of the X client that made the window, by the X-Resource extension.
    std::optional<Pid> clientPid(Window window);
    std::optional<std::string> windowTitle(Window window);
    // A property of 8-bit strings ("WM_CLASS": instance, class), each without its NUL.
    std::vector<std::string> stringsProperty(Window window, const char* name);
    // The window's area in root coordinates (for a client window, without
    // the window manager's decorations).
    std::optional<Rect> windowFrame(Window window);
    // The child of the root that holds a client window: the window manager's
    // frame, decorations included, under a reparenting window manager; the
    // window itself otherwise.
    Window frameWindow(Window client);
    bool isViewable(Window window);
    bool isHidden(Window window);
    std::optional<Window> activeWindow();
    // Asks the window manager to raise and focus a window.
    bool activate(Window window);
    // Waits until the window manager has handled what was sent before the
    // call (a frame-extents request answered in order), at most `timeout`.
    // False when it did not answer or does not support the request.
    bool syncWithWindowManager(std::chrono::milliseconds timeout);
    // The topmost managed window of a process that best matches a title and frame.
    std::optional<Window> findWindow(Pid pid, const std::optional<std::string>& title, const std::optional<Rect>& frame);

private:
    // An unmapped window of ours that the window manager is asked about.
    Window probe_ = 0;
    std::vector<unsigned char> property(Window window, Atom name, Atom type, int& format, unsigned long& count);
};

}  // namespace brivane::platform::linux_backend
