#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ax/text.h"

using namespace brivane;

namespace {

struct LabelCase {
    std::string action, label;
};

TEST(ActionLabel, ShortensPlatformNamesAndReadsCustomActionNames) {
    const std::vector<LabelCase> cases = {
        {"AXPress", "Press"},
        {"AXShowMenu", "ShowMenu"},
        {"AX", ""},
        {"Open", "Open"},
        {"ax lowercase", "ax lowercase"},
        {"", ""},
        {"Name:  Copy  \nTarget:0x0\nSelector:copy:", "Copy"},
        {"Name:Reply\nmore", "Reply"},
        {"Name:", ""},
        {"AXName:Archive", "Archive"},  // the "AX" rule does not apply once "Name:" is found
        {"name:Lower", "name:Lower"},   // "Name:" is case-sensitive
        {"Name:\tTabbed\t", "Tabbed"},
        {"Name:\u00a0Wide\u3000", "Wide"},       // other space separators are trimmed too
        {"Name: Two\r\nlines", "Two\r"},        // a carriage return is not horizontal space
        {"Name: Caf\u00e9 \U0001F600\n", "Caf\u00e9 \U0001F600"},
    };
    for (auto& c : cases) EXPECT_EQ(ax::actionLabel(c.action), c.label) << c.action;
}

TEST(ActionLabel, InvalidUtf8BecomesReplacementCharacters) {
    EXPECT_EQ(ax::actionLabel("AX\xff" "Bad"), "\ufffd" "Bad");
    EXPECT_EQ(ax::actionLabel("Name: \xc3\n"), "\ufffd");
}

struct ClipCase {
    std::string name, text;
    int64_t limit;
    std::string expected;
};

TEST(Clip, MakesOneTrimmedLineOfAtMostLimitCharacters) {
    const std::string ninety(90, 'a');
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // one cluster, 5 code points
    const std::vector<ClipCase> cases = {
        {"exactly the limit", ninety, 90, ninety},
        {"one over the limit", ninety + "b", 90, ninety + "\u2026"},
        {"line feeds become spaces", "  one\ntwo  ", 90, "one two"},
        {"outer line feeds become spaces, then trimmed", "\nhello\n", 90, "hello"},
        {"carriage return kept", "\rhello\r", 90, "\rhello\r"},
        {"CR kept, LF of a CRLF becomes a space", "ab\r\ncd", 5, "ab\r c\u2026"},
        {"empty text", "", 90, ""},
        {"only spaces", " \t ", 90, ""},
        {"zero limit", "abc", 0, "\u2026"},
        {"negative limit as zero", "abc", -5, "\u2026"},
        {"combining marks count with their base", "e\u0301e\u0301e\u0301", 2, "e\u0301e\u0301\u2026"},
        {"combining marks within the limit", "e\u0301e\u0301", 2, "e\u0301e\u0301"},
        {"ZWJ family is one character", family + family + family, 2, family + family + "\u2026"},
        {"flags are pairs of regional indicators", "\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA", 1, "\U0001F1EB\U0001F1F7\u2026"},
        {"inner spaces kept", "a  b", 90, "a  b"},
        {"no-break space trimmed", "\u00a0word\u2003", 90, "word"},
        {"limit 40", std::string(41, 'x'), 40, std::string(40, 'x') + "\u2026"},
    };
    for (auto& c : cases) EXPECT_EQ(ax::clip(c.text, c.limit), c.expected) << c.name;
}

TEST(Clip, DefaultLimitIsNinety) {
    EXPECT_EQ(ax::clip(std::string(95, 'z')), std::string(90, 'z') + "\u2026");
}

TEST(Clip, InvalidUtf8IsReplacedNotPassedOn) {
    const std::vector<std::string> inputs = {"\xff", "abc\xc3", "\xed\xa0\x80", "\xf4\x90\x80\x80 x", std::string("a\0b", 3)};
    for (auto& input : inputs) {
        std::string out = ax::clip(input, 2);
        EXPECT_EQ(ax::sanitizeUtf8(out), out);
        EXPECT_LE(ax::graphemeCount(out), 3u);
    }
    EXPECT_EQ(ax::clip("\xff\xfe", 90), "\ufffd\ufffd");
}

TEST(TextHelpers, CountAndCutByGraphemeCluster) {
    const std::string text = "a\u0301\U0001F44D\U0001F3FDz";  // á, thumbs up with skin tone, z
    EXPECT_EQ(ax::graphemeCount(text), 3u);
    EXPECT_EQ(ax::firstGraphemes(text, 2), "a\u0301\U0001F44D\U0001F3FD");
    EXPECT_EQ(ax::firstGraphemes(text, 10), text);
    EXPECT_EQ(ax::lowercase("\u00c9COLE Finder"), "\u00e9cole finder");
    EXPECT_EQ(ax::trimWhitespaceAndNewlines("\n\t x \r\n"), "x");
    EXPECT_EQ(ax::trimHorizontal("\n x \n"), "\n x \n");
}

// Search by what a reader sees: canonically equivalent spellings match, and
// a match never takes half of a character.
TEST(FindText, MatchesCanonicallyEquivalentTextOnCharacterBoundaries) {
    struct Case {
        std::string haystack, needle;
        std::optional<std::pair<int64_t, int64_t>> span;  // UTF-16 location and length
    };
    const std::vector<Case> cases = {
        {"Save as", "as", {{5, 2}}},
        {"Save", "save", std::nullopt},                                   // case counts
        {"Caf\u00e9 au lait", "Cafe\u0301", {{0, 4}}},                     // decomposed finds precomposed
        {"Cafe\u0301 au lait", "Caf\u00e9", {{0, 5}}},                     // and the other way round
        {"e\u0301 e", "e", {{3, 1}}},                                      // never half of "é"
        {"e\u0301", "e", std::nullopt},
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F468", "\U0001F468", {{9, 2}}},  // not inside the family
        {"\U0001F600\U0001F601\U0001F602", "\U0001F602", {{4, 2}}},
        {"a\r\nb", "\n", std::nullopt},                                    // CR LF is one character
        {"a\r\nb", "\r\nb", {{1, 3}}},
        {"x", "", std::nullopt},
        {"", "x", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.haystack + " / " + c.needle);
        auto found = ax::findText(c.haystack, c.needle);
        ASSERT_EQ(found.has_value(), c.span.has_value());
        if (found) {
            EXPECT_EQ(found->location, c.span->first);
            EXPECT_EQ(found->length, c.span->second);
        }
    }
}

}  // namespace
