// "menu_items" and "menu".
#pragma once

#include "core/context.h"
#include "core/rpc.h"

namespace brivane::menus {

// Lists the items under a menu path; menuMethod instead chooses the item it names.
core::Json menuItemsMethod(core::Context& context, const core::Json& params);
core::Json menuMethod(core::Context& context, const core::Json& params);

}  // namespace brivane::menus
