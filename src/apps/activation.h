// Bringing a window forward, and remembering whom the helper displaced.
#pragma once

#include "platform/platform.h"
#include "core/context.h"

namespace brivane::apps {

// Raises the window, makes its application frontmost and waits a bounded time. Never fails.
void activate(core::Context& context, platform::Pid pid, const platform::Element& window);

}  // namespace brivane::apps
