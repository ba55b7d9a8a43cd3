// Pixels out of the X server: an X image as RGB, and the shared-memory
// segment through which a local server hands a drawable's pixels over.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstddef>
#include <optional>
#include <utility>

#include "platform/platform.h"

namespace brivane::platform::linux_backend {

// The X image's pixels as RGB, from the visual's channel masks (an image of a
// pixmap has none of its own).
Image toRgb(XImage* image, const Visual* visual);

// An X image of the usual 32-bit layout scaled straight to RGB; none for other layouts.
std::optional<Image> scaledRgb(const XImage* image, const Visual* visual, int width, int height);

// One shared-memory segment through which a local X server hands over a
// drawable's pixels instead of writing them down the socket. It stays
// attached and grows as needed: a fresh segment costs page faults on both
// sides for every page. Only this user can reach it, and it is marked for
// removal as soon as the server has attached it. Used under the X11 lock.
class SharedPixels {
public:
    explicit SharedPixels(Display* display) : display_(display) {}
    ~SharedPixels();
    SharedPixels(const SharedPixels&) = delete;
    SharedPixels& operator=(const SharedPixels&) = delete;
    // The drawable's pixels; none when the segment cannot be had (a remote
    // display), and then never again, so the caller reads through the socket.
    // With `scaledTo` (width, height), scaled on the way out of the segment.
    std::optional<Image> read(Drawable drawable, const XWindowAttributes& attributes,
                              std::optional<std::pair<int, int>> scaledTo = std::nullopt);

private:
    bool reserve(size_t bytes);
    void release();
    Display* display_;
    XShmSegmentInfo segment_{};
    size_t bytes_ = 0;
    bool attached_ = false, broken_ = false;
};

}  // namespace brivane::platform::linux_backend
