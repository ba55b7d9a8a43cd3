#include "window/settle.h"

namespace brivane {

SettleSignature settleSignature(Context&, platform::Pid, const platform::Element&) { return {}; }
int64_t settle(Context&, platform::Pid, int64_t) { return 0; }
bool wantsSettle(const Json& params) { return !isFalse(params, "settle"); }
Json done(Context& context, const Json& params, platform::Pid pid, int64_t windowIndex, Json extra) {
    extra["ok"] = true;
    extra["settled_ms"] = wantsSettle(params) ? settle(context, pid, windowIndex) : 0;
    return extra;
}

}  // namespace brivane
