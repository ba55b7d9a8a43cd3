#include "platform/sim/demo_desktop.inc"
#include "platform/sim/desktop.h"

namespace brivane::platform::sim {

std::unique_ptr<Desktop> Desktop::demo() { return fromText(demoDesktopJson); }

}  // namespace brivane::platform::sim
