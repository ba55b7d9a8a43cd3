// "status" and "request_permissions".
#pragma once

#include "core/context.h"
#include "core/rpc.h"

namespace brivane {

Json statusMethod(Context& context, const Json& params);
Json requestPermissionsMethod(Context& context, const Json& params);

}  // namespace brivane
