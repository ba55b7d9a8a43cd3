// "get_window_state".
#pragma once

#include "core/context.h"
#include "core/rpc.h"

namespace brivane {

// Answers one window's details, its tree by default, a screenshot on request.
Json getWindowStateMethod(Context& context, const Json& params);

}  // namespace brivane
