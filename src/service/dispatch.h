// The method table, the permission gate and the thread rule.
#pragma once

#include <string>

#include "core/context.h"
#include "core/rpc.h"

namespace brivane::service {

// Runs one method on the calling thread, after the permission gate; throws RPCError.
core::Json runMethod(core::Context& context, const std::string& method, const core::Json& params);
// Whether the method runs on the connection thread rather than the main thread.
bool runsOffMain(const std::string& method, const core::Json& params);
// The request step: picks the thread, runs runMethod() there and stores
// "result" or "error" in the reply.
void requestStep(core::Context& context, const std::string& method, const core::Json& params, core::Json& reply);

}  // namespace brivane::service
