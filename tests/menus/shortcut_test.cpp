#include "menus/shortcut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "menus/tree.h"

using namespace brivane;
using menus::shortcutText;

TEST(MenuShortcut, FromCommandCharacterAndModifiers) {
    struct Case {
        std::string character;
        int64_t modifiers;
        std::optional<std::string> shortcut;
    };
    std::vector<Case> cases = {
        {"S", 0, "cmd+s"},
        {"S", 1, "shift+cmd+s"},
        {"S", 2, "alt+cmd+s"},
        {"S", 5, "ctrl+shift+cmd+s"},
        {"S", 6, "ctrl+alt+cmd+s"},
        {"S", 8, "s"},
        {"S", 15, "ctrl+alt+shift+s"},
        {"S", 16, "cmd+s"},  // bits above the four are ignored
        {"\xC3\x9C", 0, "cmd+\xC3\xBC"},  // Ü lowercased
        {"?", 1, "shift+cmd+?"},
        // control characters by their key names
        {"\r", 0, "cmd+return"},
        {" ", 0, "cmd+space"},
        {" ", 4, "ctrl+cmd+space"},
        {"\x08", 0, "cmd+delete"},
        {"\x7F", 8, "delete"},
        {"\x03", 0, "cmd+enter"},
        {"\x1B", 0, "cmd+escape"},
        {"\t", 2, "alt+cmd+tab"},
        // the platform's function-key characters
        {"\xEF\x9C\x80", 0, "cmd+up"},           // U+F700
        {"\xEF\x9C\x83", 8, "right"},            // U+F703
        {"\xEF\x9C\x84", 8, "f1"},               // U+F704
        {"\xEF\x9C\xA6", 8, "f35"},              // U+F726
        {"\xEF\x9C\xA8", 0, "cmd+forwarddelete"},  // U+F728
        {"\xEF\x9C\xA9", 8, "home"},             // U+F729
        {"\xEF\x9C\xAB", 8, "end"},              // U+F72B
        {"\xEF\x9C\xAC", 8, "pageup"},           // U+F72C
        {"\xEF\x9C\xAD", 8, "pagedown"},         // U+F72D
        {"\xEF\x9C\xA7", 8, std::nullopt},       // U+F727: no key, no shortcut at all
        {"\xEF\x9C\xA7", 0, std::nullopt},
        {"\xEF\x9C\xAA", 0, std::nullopt},       // U+F72A
        {"\xEF\xA3\xBF", 0, std::nullopt},       // U+F8FF, last of the range
        {"\xEF\x9B\xBF", 0, "cmd+\xEF\x9B\xBF"},  // U+F6FF, below the range: kept as text
        {"\xEF\x9C\x84x", 8, "\xEF\x9C\x84x"},   // U+F704 followed by more text is not a function key
        {"\xFF", 0, "cmd+\xEF\xBF\xBD"},         // invalid UTF-8 reads as U+FFFD
    };
    for (auto& c : cases) EXPECT_EQ(shortcutText(c.character, c.modifiers), c.shortcut) << "modifiers " << c.modifiers;
}

TEST(MenuShortcut, ModifierValueReadsLikeAnIntegerParameter) {
    using platform::Value;
    struct Case {
        const char* name;
        std::optional<Value> value;
        int64_t modifiers;
    };
    std::vector<Case> cases = {
        {"absent", std::nullopt, 0},
        {"integer", Value(int64_t(5)), 5},
        {"fraction", Value(1.9), 1},
        {"negative fraction", Value(-1.5), -1},
        {"not a number", Value(std::numeric_limits<double>::quiet_NaN()), 0},
        {"huge", Value(1e300), std::numeric_limits<int64_t>::max()},
        {"text", Value("4"), 0},
        {"boolean", Value(true), 0},
    };
    for (auto& c : cases) EXPECT_EQ(menus::modifierValue(c.value), c.modifiers) << c.name;
}

TEST(MenuTitle, ComparesNormalisedForms) {
    struct Case {
        std::string a, b;
        bool same;
    };
    std::vector<Case> cases = {
        {"save as...", "Save As\xE2\x80\xA6", true},
        {"SAVE", "save", true},
        {"  Save\t", "save", true},
        {"\xC2\xA0Save\xE3\x80\x80", "save", true},  // no-break and ideographic spaces
        {"Save\n", "save", true},                    // listed as "Save ": a line break is shown as a space
        {"Save\u202e", "save", true},
        {"Save  As", "save as", false},              // inner space is kept
        {"Sav", "save", false},
        {"\xC4\xB0", "i\xCC\x87", true},                        // full lowercasing of İ
        {"\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x82", true},  // final sigma
        {"\xE2\x80\xA6\xE2\x80\xA6", "......", true},
        {"..", "\xE2\x80\xA6", false},
        {"", "", true},
    };
    for (auto& c : cases) EXPECT_EQ(menus::sameMenuTitle(c.a, c.b), c.same) << '"' << c.a << "\" vs \"" << c.b << '"';
}
