#include "ax/web.h"

namespace brivane::ax {

// Placeholder until web content support lands: records the attempt only.
void enableWebAccessibility(Context& context, platform::Pid pid) { context.webAccessibilityEnabled.insert(pid); }
bool hasWebContent(Context&, platform::Pid) { return false; }
bool search(Context&, const platform::Element&, int) { return false; }

}  // namespace brivane::ax
