#include "core/context.h"

namespace brivane::core {

// Members are set in the documented start-up order.
Context::Context(platform::Platform& p)
    : platform(p),
      webAccessibilityEnabled(),
      registries(),
      frontBeforeHelper(),
      appBroughtForward(),
      eventSource(p.events().createEventSource()) {}

}  // namespace brivane::core
