/*
 * Turns a menu item's command character and modifier bits into key text such as "shift+cmd+s".
 * modifierValue reduces the raw attribute to an integer, and shortcutText reads its bits for the
 * prefix, then looks the character up in the two tables. A character in neither table stands for
 * itself in lower case, except a private-use one, which gives no shortcut.
 */
#include "menus/shortcut.h"

#include <cmath>
#include <limits>

#include "ax/text.h"

namespace brivane::menus {

const std::map<std::string, std::string, std::less<>> menuCommandKeyNames = {
    {"\x08", "delete"}, {"\x7F", "delete"}, {"\r", "return"}, {"\x03", "enter"},
    {"\x1B", "escape"}, {"\t", "tab"},      {" ", "space"},
};

const std::map<char32_t, std::string> menuFunctionKeyNames = {
    {0xF700, "up"},   {0xF701, "down"}, {0xF702, "left"},   {0xF703, "right"},    {0xF728, "forwarddelete"},
    {0xF729, "home"}, {0xF72B, "end"},  {0xF72C, "pageup"}, {0xF72D, "pagedown"},
};

namespace {

// The code points of valid UTF-8 (sanitized first, so invalid bytes read as U+FFFD).
std::u32string scalars(std::string_view input) {
    std::string text = ax::sanitizeUtf8(input);
    std::u32string out;
    for (size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        // The lead byte alone decides the length, which relies on the sanitizing above: a stray
        // continuation byte would count as a two-byte lead. EF 9C 84 gives 0x0F, then 0x3DC, then
        // 0xF704.
        int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        for (int k = 1; k < length && i + size_t(k) < text.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + size_t(k)]) & 0x3F);
        out.push_back(c);
        i += size_t(length);
    }
    return out;
}

}  // namespace

int64_t modifierValue(const std::optional<platform::Value>& value) {
    if (!value) return 0;
    if (auto i = value->get<int64_t>()) return *i;
    if (auto d = value->get<double>()) {
        // NaN fails both range checks below and would reach the cast, which is undefined for it.
        if (std::isnan(*d)) return 0;
        // The literal rounds to 2^63 as a double, the first value too large for int64_t, hence >=
        // and not >.
        if (*d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
        if (*d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
        return int64_t(std::trunc(*d));
    }
    return 0;
}

std::optional<std::string> shortcutText(std::string_view commandCharacter, int64_t modifiers) {
    std::string prefix;
    if (modifiers & modifier_bits::control) prefix += "ctrl+";
    if (modifiers & modifier_bits::option) prefix += "alt+";
    if (modifiers & modifier_bits::shift) prefix += "shift+";
    // This bit is inverted: 0, also the value for an absent attribute, gives "cmd+", while 12 (8 +
    // 4) gives only "ctrl+".
    if (!(modifiers & modifier_bits::noCommand)) prefix += "cmd+";

    std::string key;
    if (auto named = menuCommandKeyNames.find(commandCharacter); named != menuCommandKeyNames.end())
        key = named->second;
    else
        key = ax::lowercase(commandCharacter);

    std::u32string code = scalars(commandCharacter);
    // Replaces the key set above, which would otherwise hold the raw private-use character. Codes
    // between the named ones are numbered: 0xF704 - 0xF703 gives "f1", 0xF726 gives "f35".
    if (code.size() == 1 && code[0] >= 0xF700 && code[0] <= 0xF8FF) {
        char32_t s = code[0];
        if (auto function = menuFunctionKeyNames.find(s); function != menuFunctionKeyNames.end())
            key = function->second;
        else if (s >= 0xF704 && s <= 0xF726)
            key = "f" + std::to_string(uint32_t(s - 0xF703));
        else
            key.clear();
    }
    if (key.empty()) return std::nullopt;
    return prefix + key;
}

}  // namespace brivane::menus
