// Screen capture on the simulated desktop: the capture service's window list and images drawn from element frames.
#pragma once

#include "platform/platform.h"
#include "platform/sim/model.h"

namespace brivane::platform::sim {

class SimScreenCapture : public ScreenCapture {
public:
    // The fixture's "capture" adds windows or makes the service fail.
    SimScreenCapture(Model& model, const Json& fixture);
    bool preflightScreenCaptureAccess() override;
    bool requestScreenCaptureAccess() override;
    void shareableContent(ContentCompletion completion) override;
    void captureWindowImage(const CaptureWindow& window, int width, int height, ImageCompletion completion) override;

private:
    Model& model_;
    std::vector<CaptureWindow> extraWindows_;  // windows the capture service knows beyond the applications'
    std::optional<std::string> contentError_;
    std::optional<std::string> imageError_;
};

}  // namespace brivane::platform::sim
