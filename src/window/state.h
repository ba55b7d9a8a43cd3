// "get_window_state".
#pragma once

#include "service/context.h"
#include "service/rpc.h"

namespace brivane {

Json getWindowStateMethod(Context& context, const Json& params);

}  // namespace brivane
