// The helper's key vocabulary, shared by the services and every backend:
// virtual key codes of the US layout, modifier flag masks, and the names
// "press_key" accepts for them. Backends map these codes and masks onto
// their own (keysyms on X11).
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace brivane::platform {

namespace key {
// Codes that code refers to by name; every other code is reached by its name
// through keyCodes().
constexpr uint16_t a = 0, x = 7, c = 8, v = 9, returnKey = 36, tab = 48, space = 49, deleteKey = 51, escape = 53,
                   keypadEnter = 76, home = 115, pageUp = 116, forwardDelete = 117, end = 119, pageDown = 121,
                   left = 123, right = 124, down = 125, up = 126;
}  // namespace key

namespace modifier {
constexpr uint64_t shift = 0x20000, control = 0x40000, alternate = 0x80000, command = 0x100000, secondaryFn = 0x800000;
}  // namespace modifier

// Every key name that can be pressed, with its code. Anything else is typed
// as text instead.
const std::map<std::string, uint16_t>& keyCodes();
// Every modifier name, with its mask.
const std::map<std::string, uint64_t>& modifierFlags();
// The character a key types on the US layout without Shift (a single-
// character key name, or ' ' for space); 0 for keys that type nothing.
char keyCharacter(uint16_t code);

}  // namespace brivane::platform
