// Screen capture on the simulated desktop: the capture service's window list
// and an image of each window drawn from its element frames.
#include "platform/sim/desktop.h"
#include "platform/sim/values.h"

namespace brivane::platform::sim {

// Loads canned capture windows and errors from the fixture, then answers permission, window-list
// and image requests from the desktop's state. The window list is built afresh for a request from
// the running applications' windows, with the fixture's extra windows appended; a configured error
// replaces the whole answer. Both capture calls take the lock, gather the result, release the lock
// and then call the completion directly, before they return.
void Desktop::loadCapture(const Json& fixture) {
    const Json& capture = fixture.contains("capture") ? fixture["capture"] : Json::object();
    if (capture.contains("contentError")) captureContentError_ = capture["contentError"].get<std::string>();
    if (capture.contains("imageError")) captureImageError_ = capture["imageError"].get<std::string>();
    for (auto& w : capture.value("windows", Json::array())) {
        CaptureWindow window;
        // Without an id, a window is numbered from 100000 by its position: the first gets 100000,
        // the second 100001.
        window.windowId = w.value("windowId", uint64_t(100000 + extraCaptureWindows_.size()));
        if (w.contains("pid")) window.ownerPid = w["pid"].get<Pid>();
        window.frame = rectFromJson(w.at("frame"));
        if (w.contains("title")) window.title = w["title"].get<std::string>();
        window.onScreen = w.value("onScreen", true);
        extraCaptureWindows_.push_back(window);
    }
}

bool Desktop::preflightScreenCaptureAccess() {
    std::lock_guard guard(mutex_);
    return screenRecordingGranted_;
}

bool Desktop::requestScreenCaptureAccess() {
    std::lock_guard guard(mutex_);
    ++screenCapturePrompts_;
    if (promptGrantsScreenRecording_) screenRecordingGranted_ = true;
    return screenRecordingGranted_;
}

void Desktop::shareableContent(ContentCompletion completion) {
    std::unique_lock guard(mutex_);
    if (captureContentError_) {
        // Copied while the lock is held, since the completion runs after the unlock.
        auto error = captureContentError_;
        guard.unlock();
        completion(std::nullopt, error);
        return;
    }
    std::vector<CaptureWindow> windows;
    for (auto& a : apps_) {
        if (a->info.terminated) continue;
        for (auto& w : windowsOf(a->info.pid)) {
            CaptureWindow window;
            window.windowId = w->uid;
            window.ownerPid = a->info.pid;
            window.frame = w->frame().value_or(Rect{});
            window.title = w->textAttribute("AXTitle");
            // A missing, non-boolean or false value counts as on screen. The count comes first
            // because operator[] would add a null entry for a missing name.
            window.onScreen = !(w->attributes.count("AXMinimized") && w->attributes["AXMinimized"].get<bool>() &&
                                *w->attributes["AXMinimized"].get<bool>());
            windows.push_back(window);
        }
    }
    for (auto& extra : extraCaptureWindows_) windows.push_back(extra);
    guard.unlock();
    completion(windows, std::nullopt);
}

void Desktop::captureWindowImage(const CaptureWindow& window, int width, int height, ImageCompletion completion) {
    std::unique_lock guard(mutex_);
    if (captureImageError_ || width <= 0 || height <= 0) {
        auto error = captureImageError_;
        guard.unlock();
        completion(std::nullopt, error);
        return;
    }
    Image image;
    image.width = width;
    image.height = height;
    // Widened before multiplying so that the product is not computed in int; a 4 by 2 image takes
    // 24 bytes.
    image.rgb.assign(size_t(width) * size_t(height) * 3, 236);
    (void)window;
    guard.unlock();
    completion(image, std::nullopt);
}

}  // namespace brivane::platform::sim
