#include "capture/capture.h"

#include <algorithm>
#include <cmath>

#include "ax/readers.h"
#include "ax/text.h"
#include "capture/base64.h"
#include "capture/jpeg.h"
#include "core/answer.h"
#include "platform/ax_names.h"

namespace brivane::capture {

namespace {

constexpr int jpegQuality = 72;
constexpr int64_t minEdge = 320;
// Keeps a huge "max_edge" on a huge window from asking for gigabytes of pixels.
constexpr int64_t maxPixelEdge = 16384;
// The capture service may never call back; a request must not hang the helper.
constexpr double serviceLimitSeconds = 10;
constexpr int64_t serviceCheckMs = 2;
constexpr const char* timeoutText = "the capture service did not answer within 10 seconds";

int pixels(double points, double scale) {
    double v = std::round(points * scale);
    if (!(v >= 1)) return 1;  // also for NaN
    return int(std::min(v, double(maxPixelEdge)));
}

// Screen points to the image's pixels, from the window's frame to the image.
std::vector<ScreenMark> inPixels(const std::vector<ScreenMark>& marks, const platform::Rect& frame,
                                 const platform::Image& image) {
    double sx = frame.width > 0 ? image.width / frame.width : 1, sy = frame.height > 0 ? image.height / frame.height : 1;
    std::vector<ScreenMark> out;
    out.reserve(marks.size());
    for (const auto& m : marks)
        out.push_back({m.number, {(m.frame.x - frame.minX()) * sx, (m.frame.y - frame.minY()) * sy, m.frame.width * sx,
                                  m.frame.height * sy}});
    return out;
}

}  // namespace

CaptureSize captureSize(const platform::Rect& frame, int64_t maxEdge) {
    double longer = std::max(frame.width, frame.height);
    if (!(longer >= 1)) longer = 1;
    double edge = double(std::clamp(maxEdge, minEdge, std::max(minEdge, maxPixelEdge)));
    double scale = std::min(edge / longer, 1.0);
    return {pixels(frame.width, scale), pixels(frame.height, scale), scale};
}

platform::Image framePart(const platform::Image& image, const platform::Rect& captured, const platform::Rect& frame,
                          const CaptureSize& size) {
    platform::Image out;
    out.width = size.width;
    out.height = size.height;
    out.rgb.assign(size_t(out.width) * size_t(out.height) * 3, 0);
    if (image.rgb.size() != size_t(image.width) * size_t(image.height) * 3) return out;
    // Where the captured image's corner falls in the frame's image.
    const double left = std::round((captured.minX() - frame.minX()) * size.scale);
    const double top = std::round((captured.minY() - frame.minY()) * size.scale);
    if (!std::isfinite(left) || !std::isfinite(top) || std::fabs(left) > maxPixelEdge || std::fabs(top) > maxPixelEdge)
        return out;
    const int dx = int(left), dy = int(top);
    const int from = std::max(0, -dx), to = std::min(image.width, out.width - dx);
    if (to <= from) return out;
    for (int row = std::max(0, -dy); row < image.height && row + dy < out.height; ++row)
        std::copy_n(&image.rgb[(size_t(row) * image.width + from) * 3], size_t(to - from) * 3,
                    &out.rgb[(size_t(row + dy) * out.width + dx + from) * 3]);
    return out;
}

double captureScore(const platform::CaptureWindow& candidate, const platform::Rect& frame,
                    const std::optional<std::string>& title) {
    double score = std::fabs(candidate.frame.x - frame.x) + std::fabs(candidate.frame.y - frame.y) +
                   std::fabs(candidate.frame.width - frame.width) + std::fabs(candidate.frame.height - frame.height);
    if (title && candidate.title != title) score += 50;
    if (!candidate.onScreen) score += 20;
    return score;
}

size_t bestCaptureWindow(const std::vector<platform::CaptureWindow>& candidates, const platform::Rect& frame,
                         const std::optional<std::string>& title) {
    size_t best = 0;
    double bestScore = captureScore(candidates[0], frame, title);
    for (size_t i = 1; i < candidates.size(); ++i) {
        double score = captureScore(candidates[i], frame, title);
        if (score < bestScore) best = i, bestScore = score;
    }
    return best;
}

namespace {
// The capture service's windows, as it answers within its time limit.
auto shareableWindows(core::Context& context) {
    auto content = core::Answer<std::vector<platform::CaptureWindow>>::make();
    context.platform.screenCapture().shareableContent(
        [content](auto windows, auto error) { content->deliver(std::move(windows), std::move(error)); });
    return content->await(context.clock(), serviceLimitSeconds, serviceCheckMs);
}
}  // namespace

size_t windowsOpen(core::Context& context, platform::Pid pid) {
    if (!context.platform.screenCapture().preflightScreenCaptureAccess()) return 0;
    auto listed = shareableWindows(context);
    if (!listed || !listed->value) return 0;
    return size_t(std::count_if(listed->value->begin(), listed->value->end(),
                                [&](const platform::CaptureWindow& w) { return w.ownerPid == pid; }));
}

core::Json captureWindow(core::Context& context, platform::Pid pid, const platform::Element& window, int64_t maxEdge,
                         const std::vector<ScreenMark>& marks) {
    auto& service = context.platform.screenCapture();
    if (!service.preflightScreenCaptureAccess())
        throw core::RPCError("Screen Recording permission is not granted to Brivane Computer Helper");
    auto frame = ax::frame(context.ax(), window);
    if (!frame) throw core::RPCError("the window has no position");
    auto title = ax::text(context.ax(), window, AX::Title);

    auto listed = shareableWindows(context);
    if (!listed) throw core::RPCError(std::string("screen capture is not available: ") + timeoutText);
    if (!listed->value) throw core::RPCError("screen capture is not available: " + ax::sanitizeUtf8(listed->error.value_or("unknown")));
    std::vector<platform::CaptureWindow> candidates;
    for (auto& w : *listed->value)
        if (w.ownerPid == pid) candidates.push_back(w);
    if (candidates.empty()) throw core::RPCError("the window is not on screen");

    const platform::CaptureWindow& best = candidates[bestCaptureWindow(candidates, *frame, title)];
    CaptureSize size = captureSize(*frame, maxEdge);
    // The service captures its whole window; where that is not exactly the
    // frame, at the frame's scale, and the frame's part is cut out of it.
    const bool whole = best.frame == *frame;
    const int width = whole ? size.width : pixels(best.frame.width, size.scale);
    const int height = whole ? size.height : pixels(best.frame.height, size.scale);

    auto shot = core::Answer<platform::Image>::make();
    service.captureWindowImage(best, width, height,
                               [shot](auto image, auto error) { shot->deliver(std::move(image), std::move(error)); });
    auto captured = shot->await(context.clock(), serviceLimitSeconds, serviceCheckMs);
    if (!captured) throw core::RPCError(std::string("could not capture the window: ") + timeoutText);
    if (!captured->value) throw core::RPCError("could not capture the window: " + ax::sanitizeUtf8(captured->error.value_or("unknown")));
    platform::Image& image = *captured->value;
    if (!whole) image = framePart(image, best.frame, *frame, size);
    if (!marks.empty()) drawMarks(image, inPixels(marks, *frame, image));
    auto jpeg = encodeJpeg(image, jpegQuality);
    if (!jpeg) throw core::RPCError("could not encode the screenshot");
    return core::Json{{"data", base64Encode(*jpeg)},
                      {"mediaType", "image/jpeg"},
                      {"width", image.width},
                      {"height", image.height},
                      {"scale", size.scale}};
}

}  // namespace brivane::capture
