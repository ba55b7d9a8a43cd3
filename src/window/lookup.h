// Element numbers back to live elements, with recovery of rebuilt elements.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/platform.h"
#include "core/context.h"
#include "core/rpc.h"
#include "window/registry.h"

namespace brivane::window {

bool isAlive(core::Context& context, const platform::Element& element);
// The live element numbered `number` in `window` ("missing number 'element'"
// without one); fails with the element messages, and when the window its
// number was read in is no longer the one the request names.
platform::Element cachedElement(core::Context& context, std::optional<int64_t> number, const WindowRef& window);

}  // namespace brivane::window
