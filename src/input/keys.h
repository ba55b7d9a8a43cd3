// The key tables: key names to virtual key codes, modifier names to flag masks.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace brivane {

std::map<std::string, uint16_t> makeKeyCodes();
std::map<std::string, uint64_t> makeModifierFlags();

}  // namespace brivane
