// Screen capture on the simulated desktop: the capture service's window list
// and an image of each window drawn from its element frames.
#include <algorithm>
#include <cmath>

#include "platform/sim/screen_capture.h"
#include "platform/sim/values.h"
#include "platform/ax_names.h"

namespace brivane::platform::sim {

SimScreenCapture::SimScreenCapture(Model& model, const Json& fixture) : model_(model) {
    // Without a "capture" section an empty object stands in, so every lookup below falls back to
    // its default and no extra windows are added.
    const Json& capture = fixture.contains("capture") ? fixture["capture"] : Json::object();
    if (capture.contains("contentError")) contentError_ = capture["contentError"].get<std::string>();
    if (capture.contains("imageError")) imageError_ = capture["imageError"].get<std::string>();
    for (auto& w : capture.value("windows", Json::array())) {
        CaptureWindow window;
        // The default identifier counts all windows read so far, including those with their own
        // id: a third window without one gets 100002.
        window.windowId = w.value("windowId", uint64_t(100000 + extraWindows_.size()));
        if (w.contains("pid")) window.ownerPid = w["pid"].get<Pid>();
        // The frame is the one required field; at() throws when it is missing, which makes the
        // constructor fail.
        window.frame = rectFromJson(w.at("frame"));
        if (w.contains("title")) window.title = w["title"].get<std::string>();
        window.onScreen = w.value("onScreen", true);
        extraWindows_.push_back(window);
    }
}

bool SimScreenCapture::preflightScreenCaptureAccess() {
    std::lock_guard guard(model_.lock());
    return model_.permissions().screenRecording;
}

// Every request counts as a prompt, even when access is already granted. The permission can only
// be switched on here, and only if the model says that the prompt grants it.
bool SimScreenCapture::requestScreenCaptureAccess() {
    std::lock_guard guard(model_.lock());
    ++model_.permissions().screenCapturePrompts;
    if (model_.permissions().promptGrantsScreenRecording) model_.permissions().screenRecording = true;
    return model_.permissions().screenRecording;
}

void SimScreenCapture::shareableContent(ContentCompletion completion) {
    std::unique_lock guard(model_.lock());
    if (contentError_) {
        // The error is copied and the lock released before the completion runs, so the callback
        // can use the model or wait for another thread that needs it. The success path below does
        // the same.
        auto error = contentError_;
        guard.unlock();
        completion(std::nullopt, error);
        return;
    }
    std::vector<CaptureWindow> windows;
    for (auto& a : model_.apps()) {
        if (a->info.terminated) continue;
        for (auto& w : model_.windowsOf(a->info.pid)) {
            CaptureWindow window;
            window.windowId = w->uid;
            window.ownerPid = a->info.pid;
            // A window without a frame is still listed, with an all-zero rectangle.
            window.frame = w->frame().value_or(Rect{});
            window.title = w->textAttribute(AX::Title);
            // Only a Minimized attribute that exists, holds a boolean and is true takes the window
            // off screen. The count() test comes first because operator[] would otherwise insert
            // the attribute into the window.
            window.onScreen = !(w->attributes.count(AX::Minimized) && w->attributes[AX::Minimized].get<bool>() &&
                                *w->attributes[AX::Minimized].get<bool>());
            windows.push_back(window);
        }
    }
    // The fixture's windows follow those of the applications as they are; identifiers are not
    // checked for duplicates.
    for (auto& extra : extraWindows_) windows.push_back(extra);
    guard.unlock();
    completion(windows, std::nullopt);
}

namespace {

struct Paint {
    uint8_t r, g, b;
    bool filled;
};

// Colours by role, so that a screenshot shows the kinds of controls at a glance.
Paint paintFor(const std::string& role) {
    if (role == AX::Button || role == AX::PopUpButton || role == AX::MenuButton) return {70, 130, 220, true};
    if (role == AX::TextField || role == AX::TextArea || role == AX::SecureTextField || role == AX::ComboBox)
        return {255, 255, 255, true};
    if (role == AX::StaticText || role == AX::Heading) return {60, 60, 60, true};
    if (role == AX::CheckBox || role == AX::RadioButton) return {40, 160, 90, true};
    if (role == AX::Link) return {30, 90, 200, true};
    if (role == AX::Image) return {200, 170, 90, true};
    if (role == AX::TabGroup || role == AX::Toolbar) return {210, 210, 215, true};
    if (role == AX::ScrollBar || role == AX::Slider) return {160, 160, 160, true};
    return {150, 150, 155, false};  // containers: outlined
}

// Paints the half-open pixel area from the floored start up to, but not including, the floored
// end. From x 10.6 to 20.2 this covers columns 10 to 19; from 10.2 to 10.8 both ends floor to 10
// and nothing is drawn.
void drawRect(Image& image, double x0, double y0, double x1, double y1, const Paint& paint) {
    // Clamping happens while the value is still a double, because converting one outside the range
    // of int would be undefined. It also keeps every pixel written by put() inside the buffer.
    auto clampX = [&](double v) { return int(std::clamp(std::floor(v), 0.0, double(image.width))); };
    auto clampY = [&](double v) { return int(std::clamp(std::floor(v), 0.0, double(image.height))); };
    int left = clampX(x0), right = clampX(x1), top = clampY(y0), bottom = clampY(y1);
    if (left >= right || top >= bottom) return;
    auto put = [&](int x, int y) {
        // Pixels are stored row by row, three bytes each. The factors are widened to size_t first
        // so that the product cannot overflow int in a large image.
        uint8_t* p = &image.rgb[(size_t(y) * size_t(image.width) + size_t(x)) * 3];
        p[0] = paint.r, p[1] = paint.g, p[2] = paint.b;
    };
    for (int y = top; y < bottom; ++y) {
        // Filled shapes paint every row; outlined ones paint only the first and last row in full,
        // and the two edge pixels of the rows between.
        if (paint.filled || y == top || y == bottom - 1) {
            for (int x = left; x < right; ++x) put(x, y);
        } else {
            put(left, y);
            put(right - 1, y);
        }
    }
}

// The window drawn from its element frames, scaled to the requested size.
void drawWindow(Image& image, const std::shared_ptr<Node>& window) {
    auto frame = window->frame();
    // Written as a negated comparison so that a NaN size is rejected along with zero and negative
    // ones; the scale below divides by both.
    if (!frame || !(frame->width > 0) || !(frame->height > 0)) return;
    // Element positions are taken relative to the window and then scaled. For a window at x 100
    // that is 400 wide, in an image 200 wide, the factor is 0.5 and an element at x 300 lands at
    // column 100.
    double sx = image.width / frame->width, sy = image.height / frame->height;
    // The stack is filled in reverse so that children come off it in their listed order. A parent
    // is painted before its children and an earlier sibling's subtree before the next sibling, so
    // later elements cover earlier ones.
    std::vector<std::shared_ptr<Node>> pending(window->children.rbegin(), window->children.rend());
    while (!pending.empty()) {
        auto node = std::move(pending.back());
        pending.pop_back();
        // Skipping a dead node also skips everything below it, whereas a node with a missing or
        // non-finite frame is merely not drawn and its children are still visited.
        if (!node->alive) continue;
        if (auto f = node->frame(); f && std::isfinite(f->x + f->y + f->width + f->height))
            drawRect(image, (f->minX() - frame->x) * sx, (f->minY() - frame->y) * sy, (f->maxX() - frame->x) * sx,
                     (f->maxY() - frame->y) * sy, paintFor(node->role()));
        pending.insert(pending.end(), node->children.rbegin(), node->children.rend());
    }
}

}  // namespace

void SimScreenCapture::captureWindowImage(const CaptureWindow& window, int width, int height, ImageCompletion completion) {
    std::unique_lock guard(model_.lock());
    // A size that is not positive also ends here, and then the error may be absent too, so the
    // missing image is what tells a caller of the failure.
    if (imageError_ || width <= 0 || height <= 0) {
        auto error = imageError_;
        guard.unlock();
        completion(std::nullopt, error);
        return;
    }
    Image image;
    image.width = width;
    image.height = height;
    // The buffer starts as a uniform light grey. If no application window has the requested
    // identifier, as can happen for a window that only the fixture lists, this plain image is
    // still delivered as a success.
    image.rgb.assign(size_t(width) * size_t(height) * 3, 236);
    for (auto& a : model_.apps()) {
        // A window without an owner is looked up in every application that has not terminated;
        // with an owner, only in that process.
        if (a->info.terminated || (window.ownerPid && *window.ownerPid != a->info.pid)) continue;
        for (auto& w : model_.windowsOf(a->info.pid))
            if (w->uid == window.windowId) drawWindow(image, w);
    }
    guard.unlock();
    completion(image, std::nullopt);
}

}  // namespace brivane::platform::sim
