/*
 * Reads the shared window parameters out of the JSON in one pass; a missing "pid" raises its error
 * only once pid() is called.
 */
#include "core/request.h"

namespace brivane::core {

platform::Pid WindowRequest::pid() const {
    if (!pidNumber) throw RPCError("missing number 'pid'");
    return toPid(*pidNumber);
}

WindowRequest readWindowRequest(const Json& params) {
    WindowRequest request;
    request.pidNumber = readInt(params, "pid");
    request.window = readInt(params, "window").value_or(0);
    // Tells an "element" that is present but no number from one that is absent; the optional alone
    // cannot.
    request.namesElement = params.is_object() && params.contains("element");
    request.element = readInt(params, "element");
    request.settle = !isFalse(params, "settle");
    return request;
}

}  // namespace brivane::core
