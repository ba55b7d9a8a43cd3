// "get_clipboard": the pasteboard's plain text, and nothing else of it.
#pragma once

#include "core/context.h"
#include "core/rpc.h"

namespace brivane::input {

// The most characters of the pasteboard's text one reply carries.
inline constexpr int64_t clipboardTextLimit = 100000;

core::Json getClipboardMethod(core::Context& context, const core::Json& params);

}  // namespace brivane::input
