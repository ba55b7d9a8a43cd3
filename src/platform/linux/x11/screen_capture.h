// platform::ScreenCapture on X11: the windows the window manager lists
// (_NET_CLIENT_LIST) and one window's pixels. With the Composite extension a
// covered window is read from its own off-screen pixmap; otherwise from the
// screen, where covered parts show what covers them.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "platform/linux/x11/display.h"
#include "platform/platform.h"

namespace brivane::platform::linux_backend {

// Scales 8-bit RGB pixels to another size, averaging the source pixels each
// target pixel covers.
Image scaleImage(const Image& source, int width, int height);

// One row of `count` 32-bit pixels laid out B G R X in memory, as packed
// R G B. With SSSE3 sixteen pixels go at a time; `vectors` false keeps to the
// plain loop that other processors use.
void bgrxRowToRgb(const uint8_t* from, uint8_t* to, int count, bool vectors = true);

// 32-bit B G R X pixels, `stride` bytes a row, scaled by pixman to packed RGB
// of the target size; none for sizes or a stride it cannot take.
std::optional<Image> scaleBgrx(const uint8_t* pixels, int width, int height, size_t stride, int toWidth,
                               int toHeight);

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

class X11Capture final : public ScreenCapture {
public:
    explicit X11Capture(X11& x11);
    ~X11Capture() override;
    bool preflightScreenCaptureAccess() override { return true; }
    bool requestScreenCaptureAccess() override { return true; }
    void shareableContent(ContentCompletion completion) override;
    void captureWindowImage(const CaptureWindow& window, int width, int height, ImageCompletion completion) override;

private:
    X11& x11_;
    bool composite_ = false;
    std::unique_ptr<SharedPixels> shm_;  // with the MIT shared-memory extension
};

}  // namespace brivane::platform::linux_backend
