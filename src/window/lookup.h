// Element numbers back to live elements, with recovery of rebuilt elements.
#pragma once

#include "platform/platform.h"
#include "core/context.h"
#include "core/rpc.h"

namespace brivane {

bool isAlive(Context& context, const platform::Element& element);
// The number the request's "element" names (-1 when it is not a number); for messages.
int64_t elementNumber(const Json& params);
// The live element named by the request's "element"; fails with the element messages.
platform::Element cachedElement(Context& context, const Json& params, platform::Pid pid, int64_t window);

}  // namespace brivane
