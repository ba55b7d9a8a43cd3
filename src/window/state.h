// "get_window_state".
#pragma once

#include "core/context.h"
#include "core/rpc.h"

namespace brivane::window {

core::Json getWindowStateMethod(core::Context& context, const core::Json& params);

}  // namespace brivane::window
