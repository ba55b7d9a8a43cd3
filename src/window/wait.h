// "wait_for": until elements match a query (or no longer do), or a window
// whose title holds a text opens (or closes), within a bound.
#pragma once

#include "core/context.h"
#include "core/rpc.h"

namespace brivane::window {

inline constexpr double maxWaitSeconds = 30;

core::Json waitForMethod(core::Context& context, const core::Json& params);

}  // namespace brivane::window
