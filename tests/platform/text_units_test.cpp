// Text in UTF-8, UTF-16 units and code points.
#include <gtest/gtest.h>

#include "platform/text_units.h"

namespace brivane::platform {
namespace {

TEST(TextUnits, OffsetsBetweenCodePointsAndUtf16) {
    const std::string text = "a\U0001D11E\u00e9b";  // a, G clef (two UTF-16 units), e acute, b
    EXPECT_EQ(utf16Length(text), 5);
    EXPECT_EQ(utf16Offset(text, 0), 0);
    EXPECT_EQ(utf16Offset(text, 2), 3);
    EXPECT_EQ(utf16Offset(text, 4), 5);
    EXPECT_EQ(utf16Offset(text, 99), 5);
    EXPECT_EQ(codePointOffset(text, 3), 2);
    EXPECT_EQ(codePointOffset(text, 2), 2) << "a split surrogate pair counts as the whole character";
    EXPECT_EQ(codePointOffset(text, -4), 0);
    EXPECT_EQ(utf16Length(std::string("\xff\xfe", 2)), 2) << "invalid bytes count one each";
    EXPECT_EQ(utf16Length("\U0001F600a"), 3);
}

TEST(TextUnits, RoundTripsAndReplacements) {
    struct Case {
        const char* name;
        std::string utf8;
        std::u16string utf16;
        std::string back;  // what the UTF-16 reads as
    };
    const std::vector<Case> cases = {
        {"ascii", "abc", u"abc", "abc"},
        {"accent, emoji, combining mark", "\u00e9\U0001F600e\u0301", u"\u00e9\U0001F600e\u0301", "\u00e9\U0001F600e\u0301"},
        {"invalid byte", std::string("a\xff" "b", 3), u"a\uFFFDb", "a\uFFFDb"},
        {"truncated sequence at the end", std::string("a\xe2\x82", 3), u"a\uFFFD", "a\uFFFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toUtf16(c.utf8), c.utf16);
        EXPECT_EQ(fromUtf16(c.utf16), c.back);
    }
    // Lone surrogates, leading or trailing, read as U+FFFD.
    EXPECT_EQ(fromUtf16(std::u16string{char16_t(0xD83D), u'a', char16_t(0xDE00)}), "\uFFFDa\uFFFD");
    EXPECT_EQ(codePoints(u"\U0001F600x"), U"\U0001F600x");
}

}  // namespace
}  // namespace brivane::platform
