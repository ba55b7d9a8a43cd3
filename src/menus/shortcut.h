// The keyboard shortcut of a menu item, written the way "press_key" reads keys.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace brivane::menus {

// Control characters used as command characters, keyed by the whole text.
extern const std::map<std::string, std::string, std::less<>> menuCommandKeyNames;
// The platform's private-use function-key characters, keyed by code point.
extern const std::map<char32_t, std::string> menuFunctionKeyNames;

// Bits of "AXMenuItemCmdModifiers".
namespace modifier_bits {
constexpr int64_t shift = 1, option = 2, control = 4, noCommand = 8;
}

// The modifier value as a whole number (fractions cut toward zero); 0 when
// absent or not a number.
int64_t modifierValue(const std::optional<platform::Value>& value);
// "ctrl+alt+shift+cmd+" order, then the key name; nothing when the command
// character names no key.
std::optional<std::string> shortcutText(std::string_view commandCharacter, int64_t modifiers);

}  // namespace brivane::menus
