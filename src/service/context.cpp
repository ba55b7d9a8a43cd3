#include "service/context.h"

#include "input/keys.h"
#include "window/registry.h"

namespace brivane {

// Members are set in the documented start-up order.
Context::Context(platform::Platform& p)
    : platform(p),
      helperVersion("0.2.0"),
      webAccessibilityEnabled(),
      registries(),
      frontBeforeHelper(),
      appBroughtForward(),
      eventSource(p.events().createEventSource()),
      keyCodes(makeKeyCodes()),
      modifierFlags(makeModifierFlags()),
      offMainMethods{"launch_app"} {}

}  // namespace brivane
