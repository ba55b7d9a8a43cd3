// The method table, the permission gate and the thread rule.
#pragma once

#include <string>

#include "core/context.h"
#include "core/rpc.h"

namespace brivane {

// Runs one method on the calling thread, after the permission gate; throws RPCError.
Json runMethod(Context& context, const std::string& method, const Json& params);
// Whether the method runs on the connection thread rather than the main thread.
bool runsOffMain(const std::string& method, const Json& params);
// The request step: picks the thread, runs runMethod() there and stores
// "result" or "error" in the reply.
void requestStep(Context& context, const std::string& method, const Json& params, Json& reply);

}  // namespace brivane
