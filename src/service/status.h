// "status" and "request_permissions".
#pragma once

#include "core/context.h"
#include "core/rpc.h"

namespace brivane::service {

core::Json statusMethod(core::Context& context, const core::Json& params);
core::Json requestPermissionsMethod(core::Context& context, const core::Json& params);

}  // namespace brivane::service
