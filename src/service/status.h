// "status" and "request_permissions".
#pragma once

#include "service/context.h"
#include "service/rpc.h"

namespace brivane {

Json statusMethod(Context& context, const Json& params);
Json requestPermissionsMethod(Context& context, const Json& params);

}  // namespace brivane
