// Waiting for a window to stop changing after an action.
#pragma once

#include <string>

#include "platform/platform.h"
#include "core/context.h"
#include "core/rpc.h"

namespace brivane {

struct SettleSignature {
    std::string text;
    bool busy = false;
};

SettleSignature settleSignature(Context& context, platform::Pid pid, const platform::Element& window);
// Waits until the window's signature holds still; returns the milliseconds waited.
int64_t settle(Context& context, platform::Pid pid, int64_t windowIndex);
// False only for a JSON boolean false in "settle".
bool wantsSettle(const Json& params);
// An action's reply: waits for the window to settle (unless "settle" is
// false), then answers `extra` with "ok": true and "settled_ms".
Json settleAndAnswer(Context& context, const Json& params, platform::Pid pid, int64_t windowIndex, Json extra = Json::object());

}  // namespace brivane
