#include "service/status.h"

#include "platform/helper_identity.h"

namespace brivane::service {

using core::Json;

Json statusMethod(core::Context& context, const Json&) {
    auto& platform = context.platform;
    Json status{
        {"version", helperVersion},
        {"bundle", platform.workspace().ownBundleIdentifier().value_or("")},
        {"pid", platform.workspace().ownProcessId()},
        {"accessibility", platform.accessibility().isProcessTrusted()},
        {"screenRecording", platform.screenCapture().preflightScreenCaptureAccess()},
        {"platform", platform.name()},
    };
    if (auto reason = platform.accessibility().unavailableReason()) status["accessibilityProblem"] = *reason;
    return status;
}

Json requestPermissionsMethod(core::Context& context, const Json& params) {
    auto& platform = context.platform;
    bool trusted = platform.accessibility().isProcessTrusted();
    if (!trusted && !core::isFalse(params, "accessibility"))
        trusted = platform.accessibility().isProcessTrustedWithPrompt();
    bool screen = platform.screenCapture().preflightScreenCaptureAccess();
    if (!screen && !core::isFalse(params, "screen")) screen = platform.screenCapture().requestScreenCaptureAccess();
    return Json{{"accessibility", trusted}, {"screenRecording", screen}};
}

}  // namespace brivane::service
