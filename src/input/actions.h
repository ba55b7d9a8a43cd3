// The nine action methods.
#pragma once

#include "core/context.h"
#include "core/rpc.h"

namespace brivane {

Json clickMethod(Context& context, const Json& params);
Json setValueMethod(Context& context, const Json& params);
Json typeTextMethod(Context& context, const Json& params);
Json pasteMethod(Context& context, const Json& params);
Json selectTextMethod(Context& context, const Json& params);
Json pressKeyMethod(Context& context, const Json& params);
Json scrollMethod(Context& context, const Json& params);
Json dragMethod(Context& context, const Json& params);
// Needs a string "action" and an element. Unlike clickMethod and scrollMethod it has no pointer
// route to fall back on, so a failed action becomes an RPCError with the platform's code.
Json performActionMethod(Context& context, const Json& params);

}  // namespace brivane
