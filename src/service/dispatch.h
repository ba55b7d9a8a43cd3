// The method table, the permission gate and the thread rule.
#pragma once

#include <string>

#include "service/context.h"
#include "service/rpc.h"

namespace brivane {

// Runs one method on the calling thread; throws RPCError.
Json handle(Context& context, const std::string& method, const Json& params);
// Whether the method runs on the connection thread rather than the main thread.
bool runsOffMain(const Context& context, const std::string& method, const Json& params);
// The request step: picks the thread, runs handle() there and stores "result"
// or "error" in the reply.
void requestStep(Context& context, const std::string& method, const Json& params, Json& reply);

}  // namespace brivane
