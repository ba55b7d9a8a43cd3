// The nine action methods.
#pragma once

#include "core/context.h"
#include "core/rpc.h"

namespace brivane::input {

// Throws core::RPCError when the request gives neither an element nor a point.
core::Json clickMethod(core::Context& context, const core::Json& params);
core::Json setValueMethod(core::Context& context, const core::Json& params);
core::Json typeTextMethod(core::Context& context, const core::Json& params);
core::Json pasteMethod(core::Context& context, const core::Json& params);
core::Json selectTextMethod(core::Context& context, const core::Json& params);
core::Json pressKeyMethod(core::Context& context, const core::Json& params);
// Without an element or a point it scrolls at the window's middle.
core::Json scrollMethod(core::Context& context, const core::Json& params);
// Needs both end points, and throws core::RPCError if either is absent.
core::Json dragMethod(core::Context& context, const core::Json& params);
// Accepts an action's full name, its label, or the name without "AX".
core::Json performActionMethod(core::Context& context, const core::Json& params);

}  // namespace brivane::input
