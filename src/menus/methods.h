// "menu_items" and "menu".
#pragma once

#include "service/context.h"
#include "service/rpc.h"

namespace brivane {

Json menuItemsMethod(Context& context, const Json& params);
Json menuMethod(Context& context, const Json& params);

}  // namespace brivane
