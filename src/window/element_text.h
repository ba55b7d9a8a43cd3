// "get_text": one element's whole text, or a stretch of it, in characters.
#pragma once

#include "core/context.h"
#include "core/rpc.h"

namespace brivane::window {

// The most characters one reply carries; longer texts are read in pages.
inline constexpr int64_t textPageLimit = 100000;

core::Json getTextMethod(core::Context& context, const core::Json& params);

}  // namespace brivane::window
