#include "input/keys.h"

namespace brivane {

std::map<std::string, uint16_t> makeKeyCodes() { return {}; }
std::map<std::string, uint64_t> makeModifierFlags() { return {}; }

}  // namespace brivane
