#include "window/state.h"

namespace brivane {

Json getWindowStateMethod(Context&, const Json&) { throw RPCError("'get_window_state' is not available in this build yet"); }

}  // namespace brivane
