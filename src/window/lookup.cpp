#include "window/lookup.h"

namespace brivane {

bool isAlive(Context&, const platform::Element&) { return false; }
platform::Element cachedElement(Context&, const Json& params, platform::Pid, int64_t) {
    require(params, "element");
    throw RPCError("element lookup is not available in this build yet");
}

}  // namespace brivane
