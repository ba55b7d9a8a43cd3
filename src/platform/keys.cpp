/*
 * Translates key and modifier names into numeric codes and masks, and key codes back into
 * characters. Both name tables are built on first use and then kept, so the references handed out
 * stay valid while the process runs. keyCharacter() derives its reverse table from keyCodes(), so
 * a new single-character name added there shows up in it without further work. Lookups are exact
 * and the names are lower case: "return" is found, "Return" is not.
 */
#include "platform/keys.h"

#include <array>

namespace brivane::platform {

const std::map<std::string, uint16_t>& keyCodes() {
    static const std::map<std::string, uint16_t> table = {
        // letters
        {"a", key::a}, {"s", 1}, {"d", 2}, {"f", 3}, {"h", 4}, {"g", 5}, {"z", 6}, {"x", key::x}, {"c", key::c},
        {"v", key::v}, {"b", 11}, {"q", 12}, {"w", 13}, {"e", 14}, {"r", 15}, {"y", 16}, {"t", 17}, {"o", 31},
        {"u", 32}, {"i", 34}, {"p", 35}, {"l", 37}, {"j", 38}, {"k", 40}, {"n", 45}, {"m", 46},
        // digits
        {"1", 18}, {"2", 19}, {"3", 20}, {"4", 21}, {"6", 22}, {"5", 23}, {"9", 25}, {"7", 26}, {"8", 28}, {"0", 29},
        // punctuation
        {"=", 24}, {"-", 27}, {"]", 30}, {"[", 33}, {"'", 39}, {";", 41}, {"\\", 42}, {",", 43}, {"/", 44},
        {".", 47}, {"`", 50},
        // editing ("enter" is the main Return key, not the keypad's)
        {"return", key::returnKey}, {"enter", key::returnKey}, {"tab", key::tab}, {"space", key::space},
        {"delete", key::deleteKey}, {"backspace", key::deleteKey}, {"escape", key::escape}, {"esc", key::escape},
        {"forwarddelete", key::forwardDelete},
        // navigation
        {"home", key::home}, {"end", key::end}, {"pageup", key::pageUp}, {"page_up", key::pageUp},
        {"pagedown", key::pageDown}, {"page_down", key::pageDown},
        // arrows
        {"left", key::left}, {"right", key::right}, {"down", key::down}, {"up", key::up},
        {"arrowleft", key::left}, {"arrowright", key::right}, {"arrowdown", key::down}, {"arrowup", key::up},
        // function keys
        {"f1", 122}, {"f2", 120}, {"f3", 99}, {"f4", 118}, {"f5", 96}, {"f6", 97}, {"f7", 98}, {"f8", 100},
        {"f9", 101}, {"f10", 109}, {"f11", 103}, {"f12", 111},
    };
    return table;
}

const std::map<std::string, uint64_t>& modifierFlags() {
    using namespace modifier;
    static const std::map<std::string, uint64_t> table = {
        {"cmd", command}, {"command", command}, {"meta", command}, {"super", command},
        {"shift", shift},
        {"alt", alternate}, {"option", alternate}, {"opt", alternate},
        {"ctrl", control}, {"control", control},
        {"fn", secondaryFn},
    };
    return table;
}

char keyCharacter(uint16_t code) {
    // Filled once from the single-character names: "=" has code 24, so characters[24] is '='.
    // Longer names such as "return" are skipped, and their slots keep the zero that out{} gave
    // them.
    static const std::array<char, 128> characters = [] {
        std::array<char, 128> out{};
        for (const auto& [name, known] : keyCodes())
            if (name.size() == 1 && known < out.size()) out[known] = name[0];
        // The name "space" has five letters, so the loop passes it over.
        out[key::space] = ' ';
        return out;
    }();
    // Codes of 128 and above lie outside the table and give 0 too.
    return code < characters.size() ? characters[code] : 0;
}

}  // namespace brivane::platform
