#include "ax/text.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

namespace brivane::ax {

namespace {

icu::UnicodeString fromUtf8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Offsets (in UTF-16 units) of the ends of the first `count` grapheme clusters,
// or the text's length when it has fewer.
int32_t graphemeEnd(const icu::UnicodeString& text, size_t count, size_t* total = nullptr) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {  // without break data, count code points
        int32_t end = text.moveIndex32(0, int32_t(std::min<size_t>(count, size_t(text.countChar32()))));
        if (total) *total = size_t(text.countChar32());
        return end;
    }
    it->setText(text);
    size_t n = 0;
    int32_t end = 0;
    for (int32_t pos = it->next(); pos != icu::BreakIterator::DONE; pos = it->next()) {
        if (n < count) end = pos;
        ++n;
        if (!total && n >= count) break;
    }
    if (total) *total = n;
    return n < count ? text.length() : end;
}

template <class Pred> std::string trimWith(std::string_view input, Pred isSpace) {
    icu::UnicodeString text = fromUtf8(input);
    int32_t start = 0, end = text.length();
    while (start < end) {
        UChar32 c = text.char32At(start);
        if (!isSpace(c)) break;
        start += U16_LENGTH(c);
    }
    while (end > start) {
        UChar32 c = text.char32At(end - 1);
        if (!isSpace(c)) break;
        end -= U16_LENGTH(c);
    }
    return toUtf8(text.tempSubStringBetween(start, end));
}

bool isHorizontalSpace(UChar32 c) { return u_isblank(c); }
bool isWhiteOrNewline(UChar32 c) { return u_isUWhiteSpace(c); }

}  // namespace

std::string sanitizeUtf8(std::string_view text) { return toUtf8(fromUtf8(text)); }

size_t graphemeCount(std::string_view text) {
    size_t total = 0;
    graphemeEnd(fromUtf8(text), SIZE_MAX, &total);
    return total;
}

std::string firstGraphemes(std::string_view input, size_t count) {
    icu::UnicodeString text = fromUtf8(input);
    return toUtf8(text.tempSubString(0, graphemeEnd(text, count)));
}

std::string trimHorizontal(std::string_view text) { return trimWith(text, isHorizontalSpace); }
std::string trimWhitespaceAndNewlines(std::string_view text) { return trimWith(text, isWhiteOrNewline); }

std::string lowercase(std::string_view text) {
    icu::UnicodeString s = fromUtf8(text);
    s.toLower(icu::Locale::getRoot());
    return toUtf8(s);
}

size_t utf16Length(std::string_view text) { return size_t(fromUtf8(text).length()); }

std::string actionLabel(std::string_view action) {
    auto found = action.find("Name:");
    if (found == std::string_view::npos) {
        if (action.substr(0, 2) == "AX") return std::string(action.substr(2));
        return std::string(action);
    }
    auto rest = action.substr(found + 5);
    auto lineEnd = rest.find('\n');
    if (lineEnd != std::string_view::npos) rest = rest.substr(0, lineEnd);
    return trimHorizontal(rest);
}

std::string clip(std::string_view input, int64_t limit) {
    std::string line(input);
    for (auto& c : line)
        if (c == '\n') c = ' ';
    std::string trimmed = trimHorizontal(line);
    if (limit < 0) limit = 0;
    icu::UnicodeString text = fromUtf8(trimmed);
    size_t total = 0;
    int32_t end = graphemeEnd(text, size_t(limit), &total);
    if (total <= size_t(limit)) return trimmed;
    return toUtf8(text.tempSubString(0, end)) + "\u2026";
}

}  // namespace brivane::ax
