// platform::ScreenCapture on X11: the windows the window manager lists
// (_NET_CLIENT_LIST) and one window's pixels. With the Composite extension a
// covered window is read from its own off-screen pixmap; otherwise from the
// screen, where covered parts show what covers them.
#pragma once

#include <memory>

#include "platform/linux/x11/display.h"
#include "platform/linux/x11/shared_pixels.h"
#include "platform/platform.h"

namespace brivane::platform::linux_backend {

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
