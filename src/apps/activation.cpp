#include "apps/activation.h"

namespace brivane {

void activate(Context&, platform::Pid, const platform::Element&) {}

}  // namespace brivane
