#include "input/actions.h"

namespace brivane {

Json clickMethod(Context&, const Json&) { throw RPCError("'click' is not available in this build yet"); }
Json setValueMethod(Context&, const Json&) { throw RPCError("'set_value' is not available in this build yet"); }
Json typeTextMethod(Context&, const Json&) { throw RPCError("'type_text' is not available in this build yet"); }
Json pasteMethod(Context&, const Json&) { throw RPCError("'paste' is not available in this build yet"); }
Json selectTextMethod(Context&, const Json&) { throw RPCError("'select_text' is not available in this build yet"); }
Json pressKeyMethod(Context&, const Json&) { throw RPCError("'press_key' is not available in this build yet"); }
Json scrollMethod(Context&, const Json&) { throw RPCError("'scroll' is not available in this build yet"); }
Json dragMethod(Context&, const Json&) { throw RPCError("'drag' is not available in this build yet"); }
Json performActionMethod(Context&, const Json&) { throw RPCError("'perform_action' is not available in this build yet"); }

}  // namespace brivane
