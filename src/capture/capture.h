// Screenshots of one window: matched, scaled, JPEG-encoded, Base64.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "capture/marks.h"
#include "platform/platform.h"
#include "core/context.h"
#include "core/rpc.h"

namespace brivane::capture {

// `marks` carry frames in screen points; they are drawn at the image's scale.
core::Json captureWindow(core::Context& context, platform::Pid pid, const platform::Element& window, int64_t maxEdge,
                         const std::vector<ScreenMark>& marks = {});

// How many windows the process has open, by the capture service
// (which needs no accessibility); 0 without the Screen Recording permission
// or when the service does not answer.
size_t windowsOpen(core::Context& context, platform::Pid pid);

// The pieces of a capture, for tests and benchmarks.
struct CaptureSize {
    int width = 1, height = 1;
    double scale = 1;
};
// Longer side within max(maxEdge, 320) pixels, never enlarged.
CaptureSize captureSize(const platform::Rect& frame, int64_t maxEdge);
// Lower is closer to the accessibility window.
double captureScore(const platform::CaptureWindow& candidate, const platform::Rect& frame,
                    const std::optional<std::string>& title);
// The part of a whole window's image, captured from `captured` at `size`'s
// scale, that covers `frame`, in size's pixels: the screenshot covers
// exactly the frame its marks and points are measured in, whatever the
// capture service's window is. What the capture does not reach stays black.
platform::Image framePart(const platform::Image& image, const platform::Rect& captured, const platform::Rect& frame,
                          const CaptureSize& size);
// Index of the best of `candidates` (the first on ties); candidates must not be empty.
size_t bestCaptureWindow(const std::vector<platform::CaptureWindow>& candidates, const platform::Rect& frame,
                         const std::optional<std::string>& title);

}  // namespace brivane::capture
