// Screenshots of one window: matched, scaled, JPEG-encoded, Base64.
#pragma once

#include "platform/platform.h"
#include "service/context.h"
#include "service/rpc.h"

namespace brivane {

Json captureWindow(Context& context, platform::Pid pid, const platform::Element& window, int64_t maxEdge);

}  // namespace brivane
