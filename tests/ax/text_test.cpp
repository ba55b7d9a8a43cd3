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
        {"Name: Two\r\nlines", "Two"},         // the carriage return becomes a space, then trimmed
        {"AXPress\u202e", "Press"},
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
        {"carriage returns become spaces, then trimmed", "\rhello\r", 90, "hello"},
        {"CR and LF of a CRLF each become a space", "ab\r\ncd", 5, "ab  c\u2026"},
        {"empty text", "", 90, ""},
        {"only spaces", " \t ", 90, ""},
        {"zero limit", "abc", 0, "\u2026"},
        {"negative limit as zero", "abc", -5, "\u2026"},
        {"combining marks count with their base", "e\u0301e\u0301e\u0301", 2, "e\u0301e\u0301\u2026"},
        {"combining marks within the limit", "e\u0301e\u0301", 2, "e\u0301e\u0301"},
        {"ZWJ family is one character", family + "abcdefg", 6, family + "abcde\u2026"},
        {"flags are pairs of regional indicators", "\U0001F1EB\U0001F1F7abcd", 3, "\U0001F1EB\U0001F1F7ab\u2026"},
        {"inner spaces kept", "a  b", 90, "a  b"},
        {"no-break space trimmed", "\u00a0word\u2003", 90, "word"},
        {"limit 40", std::string(41, 'x'), 40, std::string(40, 'x') + "\u2026"},
    };
    for (auto& c : cases) EXPECT_EQ(ax::clip(c.text, c.limit), c.expected) << c.name;
}

// Each of these would end an outline line, or reorder it on screen, where an
// application's text is shown; every display text holds a space instead.
TEST(Clip, LineBreaksControlsAndBidiFormattingBecomeSpaces) {
    const std::vector<std::string> replaced = {
        std::string(1, '\0'), "\t", "\n", "\v", "\f", "\r", "\x1b", "\x1f", "\x7f",  // C0 and DEL
        "\u0080", "\u0085", "\u009b", "\u009f",                                  // C1, next line
        "\u2028", "\u2029",                                                      // line and paragraph separators
        "\u061c", "\u200e", "\u200f", "\u202a", "\u202b", "\u202c", "\u202d", "\u202e",
        "\u2066", "\u2067", "\u2068", "\u2069",                                    // bidirectional formatting
    };
    for (auto& c : replaced) {
        SCOPED_TRACE(testing::PrintToString(c));
        const std::string text = "a" + c + "[9] Button" + c + c + "b";
        EXPECT_EQ(ax::singleLine(text), "a [9] Button  b");
        EXPECT_EQ(ax::clip(text), "a [9] Button  b");
        EXPECT_EQ(ax::displayTitle(text), "a [9] Button  b");
        EXPECT_EQ(ax::clip(c + "x" + c), "x");
        EXPECT_EQ(ax::displayTitle(c + "x" + c), " x ") << "a title keeps its outer spaces";
    }
    // Joiners, no-break and soft hyphens belong to words, not to line structure.
    for (std::string kept : {"\U0001F468\u200D\U0001F469", "a\u00a0b", "a\u00adb", "a\u200cb", "\u00e9"})
        EXPECT_EQ(ax::clip(kept), kept);
    EXPECT_EQ(ax::singleLine("a\xff\xc2\x85\xc2"), "a\ufffd \ufffd") << "invalid bytes first read as U+FFFD";
}

// One character may carry any number of combining marks: a cut to n
// characters also stops at 4n bytes, at a code point boundary, and on a
// character boundary where one fits.
TEST(Clip, BoundedInBytesAtACharacterBoundary) {
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // 18 bytes
    std::string marked = "a";
    for (int i = 0; i < 5000; ++i) marked += "\u0301";
    const std::string manyAcutes = [] {
        std::string s = "a";
        for (int i = 0; i < 179; ++i) s += "\u0301";  // 359 bytes
        return s;
    }();
    std::string cjk;
    for (int i = 0; i < 90; ++i) cjk += "\u4e2d";  // 270 bytes
    const std::vector<ClipCase> cases = {
        {"one letter with 5,000 marks", marked, 90, manyAcutes + "\u2026"},
        {"marks after a whole character end before them", "xy" + marked, 90, "xy\u2026"},
        {"a cluster over the bound alone is cut between code points", family, 2, "\U0001F468\u200D\u2026"},
        {"a cluster that does not fit is left whole for the next line", "ab" + family, 4, "ab\u2026"},
        {"ninety CJK characters fit", cjk, 90, cjk},
    };
    for (auto& c : cases) {
        std::string clipped = ax::clip(c.text, c.limit);
        EXPECT_EQ(clipped, c.expected) << c.name;
        EXPECT_LE(clipped.size(), size_t(c.limit) * 4 + 3) << c.name;
    }
    EXPECT_EQ(ax::firstGraphemes(marked, 300, 1200).size(), 1199u);
    EXPECT_EQ(ax::firstGraphemes("ab" + family, 3, 10), "ab");
}

TEST(DisplayTitle, CutAt256CharactersOr1KiB) {
    std::string marked = "a";
    for (int i = 0; i < 5000; ++i) marked += "\u0301";
    EXPECT_EQ(ax::displayTitle(std::string(50012, 't')), std::string(256, 't') + "\u2026");
    EXPECT_EQ(ax::displayTitle(std::string(256, 't')), std::string(256, 't'));
    EXPECT_LE(ax::displayTitle(marked).size(), 1024u + 3);
    // A listed title reads back as itself, so a client can pass it on.
    for (const std::string& title : {std::string(50012, 't'), marked})
        EXPECT_EQ(ax::displayTitle(ax::displayTitle(title)), ax::displayTitle(title));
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
