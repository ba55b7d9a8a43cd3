#include "ax/text.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <vector>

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

// One character break iterator per thread: creating one costs far more than
// using it, and clip runs once per rendered line.
icu::BreakIterator* characterBreaks() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) created.reset();
        return created;
    }();
    return iterator.get();
}

// Offset (in UTF-16 units) of the end of the first `count` grapheme clusters,
// or the text's length when it has fewer; `total` receives the cluster count.
int32_t graphemeEnd(const icu::UnicodeString& text, size_t count, size_t* total = nullptr) {
    icu::BreakIterator* it = characterBreaks();
    if (!it) {  // without break data, count code points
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

bool isAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

template <class Pred> std::string trimWith(std::string_view input, Pred isSpace) {
    if (isAscii(input)) {  // bytes are code points: no conversion needed
        size_t start = 0, end = input.size();
        while (start < end && isSpace(UChar32(input[start]))) ++start;
        while (end > start && isSpace(UChar32(input[end - 1]))) --end;
        return std::string(input.substr(start, end - start));
    }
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

std::optional<Utf16Span> findText(std::string_view haystackText, std::string_view needleText) {
    if (needleText.empty()) return std::nullopt;
    // ASCII without carriage returns: every byte is a character of its own
    // and its own normal form.
    if (isAscii(haystackText) && isAscii(needleText) && haystackText.find('\r') == std::string_view::npos) {
        auto at = haystackText.find(needleText);
        if (at == std::string_view::npos) return std::nullopt;
        return Utf16Span{int64_t(at), int64_t(needleText.size())};
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    icu::BreakIterator* breaks = characterBreaks();
    if (U_FAILURE(status) || !nfc || !breaks) return std::nullopt;
    icu::UnicodeString haystack = fromUtf8(haystackText);
    icu::UnicodeString needle = nfc->normalize(fromUtf8(needleText), status);
    if (U_FAILURE(status) || needle.isEmpty()) return std::nullopt;

    // The haystack in normal form, one character at a time, with where each
    // character starts in both forms. Normalising character by character keeps
    // the boundaries: no character composes with its neighbour.
    icu::UnicodeString normal;
    std::vector<int32_t> originalStarts{0}, normalStarts{0};
    breaks->setText(haystack);
    int32_t start = 0;
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE; start = end, end = breaks->next()) {
        normal.append(nfc->normalize(haystack.tempSubStringBetween(start, end), status));
        if (U_FAILURE(status)) return std::nullopt;
        originalStarts.push_back(end);
        normalStarts.push_back(normal.length());
    }
    auto boundary = [&](int32_t offset) -> std::optional<size_t> {
        auto it = std::lower_bound(normalStarts.begin(), normalStarts.end(), offset);
        if (it == normalStarts.end() || *it != offset) return std::nullopt;
        return size_t(it - normalStarts.begin());
    };
    for (int32_t from = 0;;) {
        int32_t at = normal.indexOf(needle, from);
        if (at < 0) return std::nullopt;
        auto first = boundary(at), last = boundary(at + needle.length());
        if (first && last)
            return Utf16Span{originalStarts[*first], originalStarts[*last] - originalStarts[*first]};
        from = at + 1;
    }
}

std::vector<int64_t> graphemeStarts(std::string_view input) {
    icu::UnicodeString text = fromUtf8(input);
    std::vector<int64_t> starts{0};
    icu::BreakIterator* it = characterBreaks();
    if (!it) {  // without break data, code points
        for (int32_t pos = 0; pos < text.length(); pos = text.moveIndex32(pos, 1))
            if (pos) starts.push_back(pos);
        if (text.length()) starts.push_back(text.length());
        return starts;
    }
    it->setText(text);
    for (int32_t pos = it->next(); pos != icu::BreakIterator::DONE; pos = it->next()) starts.push_back(pos);
    return starts;
}

std::string actionLabel(std::string_view action) {
    auto found = action.find("Name:");
    if (found == std::string_view::npos) {
        // Labels end up in replies, which must be valid UTF-8.
        if (action.substr(0, 2) == "AX") return sanitizeUtf8(action.substr(2));
        return sanitizeUtf8(action);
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
    // Clusters never outnumber bytes, so a short text needs no break iterator.
    if (trimmed.size() <= uint64_t(limit)) return trimmed;
    // With every line feed gone, each ASCII byte is a cluster of its own.
    if (isAscii(trimmed)) return trimmed.substr(0, size_t(limit)) + "\u2026";
    icu::UnicodeString text = fromUtf8(trimmed);
    int32_t end = graphemeEnd(text, size_t(limit));
    if (end >= text.length()) return trimmed;
    return toUtf8(text.tempSubString(0, end)) + "\u2026";
}

}  // namespace brivane::ax
