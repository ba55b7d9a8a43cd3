// Display-text helpers. Lengths count user-perceived characters (extended
// grapheme clusters); white space follows the Unicode classes. Invalid UTF-8
// reads as U+FFFD.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brivane::ax {

// The short label of an action name ("AXPress" -> "Press", "Name:Reply\n…" -> "Reply").
std::string actionLabel(std::string_view action);
// One display line: line feeds become spaces, horizontal space trimmed, cut
// to `limit` characters with "…" appended when longer.
std::string clip(std::string_view text, int64_t limit = 90);

// Valid UTF-8 with every invalid sequence replaced by U+FFFD.
std::string sanitizeUtf8(std::string_view text);
size_t graphemeCount(std::string_view text);
// The first `count` grapheme clusters.
std::string firstGraphemes(std::string_view text, size_t count);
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
