// Synthetic pointer, wheel and keyboard input.
#pragma once

#include <string>

#include "platform/types.h"
#include "core/context.h"
#include "core/rpc.h"

namespace brivane::input {

void mouseClick(core::Context& context, platform::Point at, const std::string& button, int64_t count);
void mouseDrag(core::Context& context, platform::Point from, platform::Point to);
void scrollWheel(core::Context& context, platform::Point at, int32_t dx, int32_t dy);
// Fails with "no key in '…'" or "unknown key '…' in '…'" before posting anything.
void pressKey(core::Context& context, const std::string& combination);
// Whether "press_key" would accept the combination.
bool canPress(const std::string& combination);
void typeText(core::Context& context, const std::string& text);

}  // namespace brivane::input
