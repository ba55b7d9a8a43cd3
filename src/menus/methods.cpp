#include "menus/methods.h"

namespace brivane {

Json menuItemsMethod(Context&, const Json&) { throw RPCError("'menu_items' is not available in this build yet"); }
Json menuMethod(Context&, const Json&) { throw RPCError("'menu' is not available in this build yet"); }

}  // namespace brivane
