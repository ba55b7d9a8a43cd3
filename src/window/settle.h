// Waiting for a window to stop changing after an action.
#pragma once

#include <string>

#include "platform/platform.h"
#include "core/context.h"
#include "core/request.h"
#include "core/rpc.h"

namespace brivane::window {

struct SettleSignature {
    std::string text;
    bool busy = false;
};

SettleSignature settleSignature(core::Context& context, platform::Pid pid, const platform::Element& window);

struct Settled {
    int64_t ms = 0;
    std::string signature;  // of the last sample; empty when the application showed no window
};
// Waits until the window's signature holds still.
Settled settleWindow(core::Context& context, platform::Pid pid, int64_t windowIndex);
// The milliseconds settleWindow waited.
int64_t settle(core::Context& context, platform::Pid pid, int64_t windowIndex);

// Held by the dispatcher around a method that settles: takes the signature
// of the window the request names before the method sends anything (unless
// it asks not to settle; nothing when its pid is no process id) and
// forgets it when the method ends, answered or not.
class SignatureBeforeAction {
public:
    SignatureBeforeAction(core::Context& context, const core::WindowRequest& request);
    ~SignatureBeforeAction();
    SignatureBeforeAction(const SignatureBeforeAction&) = delete;
    SignatureBeforeAction& operator=(const SignatureBeforeAction&) = delete;

private:
    core::Context& context_;
};

// An action's reply: waits for the window to settle (unless the request asks
// not to), then answers `extra` with "ok": true, "settled_ms" and, when a
// signature was taken before the action, "changed".
core::Json settleAndAnswer(core::Context& context, const core::WindowRequest& request, platform::Pid pid,
                           int64_t windowIndex, core::Json extra = core::Json::object());

}  // namespace brivane::window
