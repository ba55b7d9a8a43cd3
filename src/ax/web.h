// Switching on the full accessibility tree of web-engine applications.
#pragma once

#include "platform/platform.h"
#include "core/context.h"

namespace brivane::ax {

// Asks the process once for its web content and waits up to 2.5 s for it.
void enableWebAccessibility(core::Context& context, platform::Pid pid);
// Whether any window of the process holds a web area with content.
bool hasWebContent(core::Context& context, platform::Pid pid);
// Whether the element, or one below it down to the depth limit (`depth`
// counts the levels already descended), is a web area with content.
bool holdsWebContent(core::Context& context, const platform::Element& element, int depth);

}  // namespace brivane::ax
