#include "ax/text.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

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

// The end, at or before `end`, of the longest start of the text that takes at
// most `maxBytes` in UTF-8: on a cluster boundary when one fits, else between
// code points.
int32_t fitUtf8(const icu::UnicodeString& text, int32_t end, size_t maxBytes) {
    if (size_t(end) <= maxBytes / 3) return end;  // no UTF-16 unit takes more than 3 bytes in UTF-8
    size_t bytes = 0;
    int32_t fit = 0;
    while (fit < end) {
        UChar32 c = text.char32At(fit);
        bytes += size_t(U8_LENGTH(c));
        if (bytes > maxBytes) break;
        fit += U16_LENGTH(c);
    }
    if (fit >= end || fit == 0) return fit;
    icu::BreakIterator* it = characterBreaks();
    if (!it) return fit;
    it->setText(text);
    if (it->isBoundary(fit)) return fit;
    int32_t cluster = it->preceding(fit);
    return cluster > 0 ? cluster : fit;
}

// The controls (general category Cc), line and paragraph separators (Zl, Zp)
// and bidirectional formatting characters (Bidi_Control), written out: each
// set is closed, and this runs on every character of every line.
bool breaksDisplayLine(UChar32 c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029 || c == 0x061C || c == 0x200E ||
           c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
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

bool isValidUtf8(std::string_view s) {
    size_t i = 0, n = s.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) { ++i; continue; }
        size_t extra;
        uint32_t cp;
        if ((c & 0xE0) == 0xC0) extra = 1, cp = c & 0x1F;
        else if ((c & 0xF0) == 0xE0) extra = 2, cp = c & 0x0F;
        else if ((c & 0xF8) == 0xF0) extra = 3, cp = c & 0x07;
        else return false;
        if (i + extra >= n) return false;
        for (size_t k = 1; k <= extra; ++k) {
            unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

std::string sanitizeUtf8(std::string_view text) {
    return isValidUtf8(text) ? std::string(text) : toUtf8(fromUtf8(text));
}

std::string singleLine(std::string_view input) {
    // Most texts are valid and hold nothing to replace: one pass finds that.
    for (int64_t i = 0, length = int64_t(input.size());;) {
        while (i < length && uint8_t(input[size_t(i)] - 0x20) < 0x5F) ++i;  // printable ASCII
        if (i == length) return std::string(input);
        UChar32 c;
        U8_NEXT(input.data(), i, length, c);
        if (c < 0 || breaksDisplayLine(c)) break;
    }
    std::string text = sanitizeUtf8(input);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t start = i;
        UChar32 c;
        U8_NEXT_UNSAFE(text.data(), i, c);
        if (breaksDisplayLine(c)) out += ' ';
        else out.append(text, start, i - start);
    }
    return out;
}

size_t graphemeCount(std::string_view text) {
    size_t total = 0;
    graphemeEnd(fromUtf8(text), SIZE_MAX, &total);
    return total;
}

std::string firstGraphemes(std::string_view input, size_t count, size_t maxBytes) {
    icu::UnicodeString text = fromUtf8(input);
    return toUtf8(text.tempSubString(0, fitUtf8(text, graphemeEnd(text, count), maxBytes)));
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
    if (found == std::string_view::npos) return clip(action.substr(0, 2) == "AX" ? action.substr(2) : action);
    auto rest = action.substr(found + 5);
    auto lineEnd = rest.find('\n');
    if (lineEnd != std::string_view::npos) rest = rest.substr(0, lineEnd);
    return clip(rest);
}

namespace {

// A single line cut to `limit` characters and bytesPerCharacterBound bytes
// each, with "…" appended when longer.
std::string cutLine(std::string line, int64_t limit) {
    limit = std::clamp<int64_t>(limit, 0, INT32_MAX);
    // Clusters never outnumber bytes, so a short text needs no break iterator.
    if (line.size() <= uint64_t(limit)) return line;
    // With every control gone, each ASCII byte is a cluster of its own.
    if (isAscii(line)) return line.substr(0, size_t(limit)) + "\u2026";
    icu::UnicodeString text = fromUtf8(line);
    int32_t end = fitUtf8(text, graphemeEnd(text, size_t(limit)), size_t(limit) * bytesPerCharacterBound);
    if (end >= text.length()) return line;
    return toUtf8(text.tempSubString(0, end)) + "\u2026";
}

}  // namespace

std::string clip(std::string_view text, int64_t limit) { return cutLine(trimHorizontal(singleLine(text)), limit); }

std::string displayTitle(std::string_view text) { return cutLine(singleLine(text), titleLimit); }

}  // namespace brivane::ax
