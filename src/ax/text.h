// Display-text helpers. Lengths count user-perceived characters (extended
// grapheme clusters); white space follows the Unicode classes. Invalid UTF-8
// reads as U+FFFD. What an application names can be any text: a display line
// never holds a character that would end it or reorder it, and every cut also
// holds a byte bound, since one character can carry any number of combining
// marks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brivane::ax {

// The short label of an action name ("AXPress" -> "Press", "Name:Reply\n…" -> "Reply"),
// clipped as one display line.
std::string actionLabel(std::string_view action);
// The characters per element text in an outline line, and per title.
constexpr int64_t lineLimit = 90;
constexpr int64_t titleLimit = 256;
// A cut to n characters also stops at this many bytes per character.
constexpr size_t bytesPerCharacterBound = 4;

// The text as one line of valid UTF-8: every line or paragraph separator,
// control character (tab, CR, VT, FF, ESC, DEL, C1 including U+0085) and
// bidirectional formatting character (U+061C, U+200E/F, U+202A–E,
// U+2066–9) becomes a space.
std::string singleLine(std::string_view text);
// One display line: singleLine, horizontal space trimmed, cut to `limit`
// characters and 4 × `limit` bytes, with "…" appended when longer.
std::string clip(std::string_view text, int64_t limit = lineLimit);
// A window's or menu item's title, an application's name: singleLine, cut
// like clip to 256 characters (1 KiB); spaces kept as read.
std::string displayTitle(std::string_view text);

bool isValidUtf8(std::string_view text);
// Valid UTF-8 with every invalid sequence replaced by U+FFFD.
std::string sanitizeUtf8(std::string_view text);
size_t graphemeCount(std::string_view text);
// The first `count` grapheme clusters that fit in `maxBytes`, as valid UTF-8.
// A cluster longer than the bound on its own is cut between code points.
std::string firstGraphemes(std::string_view text, size_t count, size_t maxBytes = SIZE_MAX);
// Where each user-perceived character of a valid UTF-8 text starts, in
// UTF-16 units, followed by the text's UTF-16 length: character k spans
// [starts[k], starts[k + 1]).
std::vector<int64_t> graphemeStarts(std::string_view text);
// Trims spaces, tabs and the other space separators (not line breaks).
std::string trimHorizontal(std::string_view text);
// Trims every Unicode white-space and newline character.
std::string trimWhitespaceAndNewlines(std::string_view text);
// Full Unicode lower-casing.
std::string lowercase(std::string_view text);

// A stretch of a text in UTF-16 code units.
struct Utf16Span {
    int64_t location = 0, length = 0;
};
// The first occurrence of `needle` in `haystack`, case-sensitive. Canonically
// equivalent texts match (a precomposed "é" finds "e" + U+0301 and the other
// way round), and a match never starts or ends inside a user-perceived
// character. Nothing for an empty needle.
std::optional<Utf16Span> findText(std::string_view haystack, std::string_view needle);

}  // namespace brivane::ax
