#include "input/keys.h"

namespace brivane {

// Virtual key codes of the US keyboard layout. Only these names can be
// pressed; anything else is typed as text instead.
std::map<std::string, uint16_t> makeKeyCodes() {
    return {
        // letters
        {"a", 0}, {"s", 1}, {"d", 2}, {"f", 3}, {"h", 4}, {"g", 5}, {"z", 6}, {"x", 7}, {"c", 8}, {"v", 9},
        {"b", 11}, {"q", 12}, {"w", 13}, {"e", 14}, {"r", 15}, {"y", 16}, {"t", 17}, {"o", 31}, {"u", 32},
        {"i", 34}, {"p", 35}, {"l", 37}, {"j", 38}, {"k", 40}, {"n", 45}, {"m", 46},
        // digits
        {"1", 18}, {"2", 19}, {"3", 20}, {"4", 21}, {"6", 22}, {"5", 23}, {"9", 25}, {"7", 26}, {"8", 28}, {"0", 29},
        // punctuation
        {"=", 24}, {"-", 27}, {"]", 30}, {"[", 33}, {"'", 39}, {";", 41}, {"\\", 42}, {",", 43}, {"/", 44},
        {".", 47}, {"`", 50},
        // editing ("enter" is the main Return key, not the keypad's)
        {"return", 36}, {"enter", 36}, {"tab", 48}, {"space", 49}, {"delete", 51}, {"backspace", 51},
        {"escape", 53}, {"esc", 53}, {"forwarddelete", 117},
        // navigation
        {"home", 115}, {"end", 119}, {"pageup", 116}, {"page_up", 116}, {"pagedown", 121}, {"page_down", 121},
        // arrows
        {"left", 123}, {"right", 124}, {"down", 125}, {"up", 126},
        {"arrowleft", 123}, {"arrowright", 124}, {"arrowdown", 125}, {"arrowup", 126},
        // function keys
        {"f1", 122}, {"f2", 120}, {"f3", 99}, {"f4", 118}, {"f5", 96}, {"f6", 97}, {"f7", 98}, {"f8", 100},
        {"f9", 101}, {"f10", 109}, {"f11", 103}, {"f12", 111},
    };
}

std::map<std::string, uint64_t> makeModifierFlags() {
    constexpr uint64_t command = 0x100000, shift = 0x20000, alternate = 0x80000, control = 0x40000,
                       secondaryFn = 0x800000;
    return {
        {"cmd", command}, {"command", command}, {"meta", command}, {"super", command},
        {"shift", shift},
        {"alt", alternate}, {"option", alternate}, {"opt", alternate},
        {"ctrl", control}, {"control", control},
        {"fn", secondaryFn},
    };
}

}  // namespace brivane
