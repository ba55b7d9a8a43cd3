#include "platform/linux/x11/screen_capture.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

#include "platform/linux/pixels.h"

namespace brivane::platform::linux_backend {

X11Capture::X11Capture(X11& x11) : x11_(x11) {
    std::lock_guard lock(x11_.mutex);
    int event, error, major = 0, minor = 2;
    if (XCompositeQueryExtension(x11_.display, &event, &error) &&
        XCompositeQueryVersion(x11_.display, &major, &minor) && (major > 0 || minor >= 2)) {
        // Automatic redirection keeps every top-level's pixels in its own pixmap, covered or not.
        XCompositeRedirectSubwindows(x11_.display, x11_.root, CompositeRedirectAutomatic);
        XSync(x11_.display, False);
        composite_ = takeLastError() == 0;
    }
    // A local server hands pixels over through shared memory instead of the socket.
    if (XShmQueryExtension(x11_.display)) shm_ = std::make_unique<SharedPixels>(x11_.display);
}

X11Capture::~X11Capture() {
    std::lock_guard lock(x11_.mutex);
    shm_.reset();
}

void X11Capture::shareableContent(ContentCompletion completion) {
    if (displayLost()) return completion(std::nullopt, "the X display went away");
    std::vector<CaptureWindow> windows;
    {
        std::lock_guard lock(x11_.mutex);
        for (Window w : x11_.clientList(false)) {
            CaptureWindow window;
            window.windowId = w;
            window.ownerPid = x11_.windowPid(w);
            // The frame with the window manager's decorations, as accessibility reports windows.
            auto frame = x11_.windowFrame(x11_.frameWindow(w));
            if (!frame) continue;  // gone since the list was read
            window.frame = *frame;
            window.title = x11_.windowTitle(w);
            window.onScreen = x11_.isViewable(w) && !x11_.isHidden(w);
            windows.push_back(std::move(window));
        }
        takeLastError();
    }
    completion(std::move(windows), std::nullopt);
}

namespace {
// A top-level window's own pixels: from its off-screen pixmap with Composite,
// else from the screen, where only the part inside the root can be read.
std::optional<Image> grab(Display* d, Window root, Window w, const XWindowAttributes& attributes, bool composite,
                          SharedPixels* shm) {
    std::optional<Image> pixels;
    if (composite) {
        Pixmap pixmap = XCompositeNameWindowPixmap(d, w);
        XSync(d, False);
        if (!takeLastError()) {
            if (shm) pixels = shm->read(pixmap, attributes);
            if (!pixels) {
                XImage* image = XGetImage(d, pixmap, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
                XSync(d, False);
                if (image && !takeLastError()) pixels = toRgb(image, attributes.visual);
                if (image) XDestroyImage(image);
            }
        }
        XFreePixmap(d, pixmap);
        XSync(d, False);
        takeLastError();
    }
    if (pixels) return pixels;
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(d, w, root, 0, 0, &x, &y, &child);
    int screenW = DisplayWidth(d, DefaultScreen(d)), screenH = DisplayHeight(d, DefaultScreen(d));
    int left = std::max(0, -x), top = std::max(0, -y);
    int right = std::min(attributes.width, screenW - x), bottom = std::min(attributes.height, screenH - y);
    if (right <= left || bottom <= top) return std::nullopt;
    XImage* part = XGetImage(d, w, left, top, right - left, bottom - top, AllPlanes, ZPixmap);
    XSync(d, False);
    if (part && !takeLastError()) {
        Image whole;
        whole.width = attributes.width;
        whole.height = attributes.height;
        whole.rgb.assign(size_t(whole.width) * whole.height * 3, 0);
        Image got = toRgb(part, attributes.visual);
        for (int row = 0; row < got.height; ++row)
            std::copy_n(&got.rgb[size_t(row) * got.width * 3], size_t(got.width) * 3,
                        &whole.rgb[(size_t(row + top) * whole.width + left) * 3]);
        pixels = std::move(whole);
    }
    if (part) XDestroyImage(part);
    return pixels;
}

// Draws `top` into `base` with its top-left corner at (x, y) of `base`, clipped.
void paste(Image& base, const Image& top, int x, int y) {
    int left = std::max(0, -x), right = std::min(top.width, base.width - x);
    if (right <= left) return;
    for (int row = std::max(0, -y); row < top.height && row + y < base.height; ++row)
        std::copy_n(&top.rgb[(size_t(row) * top.width + left) * 3], size_t(right - left) * 3,
                    &base.rgb[(size_t(row + y) * base.width + x + left) * 3]);
}

struct Popup {
    Window window;
    XWindowAttributes attributes;
};

// The application's own open menus, pop-ups and tooltips over the window:
// windows that the window manager does not manage (override-redirect), of the
// same process, stacked above it. A person sees them as part of the window.
// The attributes and geometry of every window above are asked for at once,
// one round trip for all of them rather than one each: a window manager keeps
// a dozen hidden windows of its own at the top.
std::vector<Popup> popupsOver(X11& x11, Window w, const XWindowAttributes& at, std::optional<Pid> owner) {
    std::vector<Popup> found;
    if (!owner) return found;
    Display* d = x11.display;
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, x11.root, &root, &parent, &children, &count)) return found;
    std::unique_ptr<Window, decltype(&XFree)> owned(children, XFree);
    unsigned int first = 0;  // children come bottom first
    while (first < count && children[first] != w) ++first;
    if (++first >= count) return found;
    xcb_connection_t* connection = XGetXCBConnection(d);
    struct Asked {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
    };
    std::vector<Asked> asked;
    asked.reserve(count - first);
    for (unsigned int i = first; i < count; ++i)
        asked.push_back({xcb_get_window_attributes(connection, xcb_window_t(children[i])),
                         xcb_get_geometry(connection, xcb_drawable_t(children[i]))});
    std::vector<Window> candidates;
    for (unsigned int i = first; i < count; ++i) {
        // Every reply is collected (a window that went away answers with an
        // error, handed back here rather than to the error handler).
        xcb_generic_error_t* error = nullptr;
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&free)> attributes(
            xcb_get_window_attributes_reply(connection, asked[i - first].attributes, &error), free);
        free(error);
        error = nullptr;
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&free)> geometry(
            xcb_get_geometry_reply(connection, asked[i - first].geometry, &error), free);
        free(error);
        if (!attributes || !geometry || !attributes->override_redirect ||
            attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        const int x = geometry->x, y = geometry->y, width = geometry->width, height = geometry->height;
        if (x >= at.x + at.width || y >= at.y + at.height || x + width <= at.x || y + height <= at.y) continue;
        candidates.push_back(children[i]);
    }
    for (Window candidate : candidates) {
        XWindowAttributes popup;
        if (!XGetWindowAttributes(d, candidate, &popup) || popup.map_state != IsViewable) continue;
        if (x11.windowPid(candidate) != owner) continue;
        found.push_back({candidate, popup});
    }
    takeLastError();
    return found;
}

void addPopups(Display* d, Window root, const std::vector<Popup>& popups, const XWindowAttributes& at, bool composite,
               SharedPixels* shm, Image& pixels) {
    for (const auto& popup : popups)
        if (auto image = grab(d, root, popup.window, popup.attributes, composite, shm))
            paste(pixels, *image, popup.attributes.x + popup.attributes.border_width - at.x - at.border_width,
                  popup.attributes.y + popup.attributes.border_width - at.y - at.border_width);
}

// The window's pixels already at the target size, scaled from the shared
// segment without a full-size copy; none when that path is not open.
std::optional<Image> grabScaled(Display* d, Window w, const XWindowAttributes& attributes, SharedPixels& shm,
                                int width, int height) {
    // No wait for the naming alone: the read's own reply comes after any
    // error of it. Freeing a pixmap that was read cannot fail, so only a
    // failed read waits for the free to be answered.
    takeLastError();
    Pixmap pixmap = XCompositeNameWindowPixmap(d, w);
    std::optional<Image> pixels = shm.read(pixmap, attributes, std::pair{width, height});
    XFreePixmap(d, pixmap);
    if (pixels) {
        XFlush(d);
    } else {
        XSync(d, False);
        takeLastError();
    }
    return pixels;
}
}  // namespace

void X11Capture::captureWindowImage(const CaptureWindow& window, int width, int height, ImageCompletion completion) {
    if (displayLost()) return completion(std::nullopt, "the X display went away");
    std::optional<Image> pixels;
    std::string failure = "the window is not viewable";
    {
        std::lock_guard lock(x11_.mutex);
        Display* d = x11_.display;
        // The whole top-level, decorations included, matching the frame listed for it.
        Window w = x11_.frameWindow(Window(window.windowId));
        XWindowAttributes attributes;
        takeLastError();
        if (!XGetWindowAttributes(d, w, &attributes)) {
            failure = "the window is gone";
        } else if (attributes.map_state == IsViewable) {
            auto popups = popupsOver(x11_, w, attributes, window.ownerPid);
            // Without pop-ups to paste in first, the common case scales on the way out.
            if (composite_ && shm_ && popups.empty() && (width != attributes.width || height != attributes.height))
                pixels = grabScaled(d, w, attributes, *shm_, width, height);
            if (!pixels) {
                pixels = grab(d, x11_.root, w, attributes, composite_, shm_.get());
                if (!pixels) failure = "the window is outside the screen";
                else addPopups(d, x11_.root, popups, attributes, composite_, shm_.get(), *pixels);
            }
        }
    }
    if (!pixels) {
        completion(std::nullopt, failure);
        return;
    }
    if (pixels->width == width && pixels->height == height) completion(std::move(*pixels), std::nullopt);
    else completion(scaleImage(*pixels, width, height), std::nullopt);
}

}  // namespace brivane::platform::linux_backend

