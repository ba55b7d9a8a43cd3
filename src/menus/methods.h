// "menu_items" and "menu".
#pragma once

#include "core/context.h"
#include "core/rpc.h"

namespace brivane {

Json menuItemsMethod(Context& context, const Json& params);
Json menuMethod(Context& context, const Json& params);

}  // namespace brivane
