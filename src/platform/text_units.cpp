/*
 * Converts text between UTF-8, UTF-16 and code points, and translates positions between these
 * units. The functions that take UTF-8 share one decoding loop, whose callback can stop it early;
 * those that take UTF-16 go through codePoints(). Malformed input is replaced and never reported
 * as an error.
 */
#include "platform/text_units.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace brivane::platform {

namespace {

// Calls f(code point) for each character until it returns false.
template <class F> void eachCodePoint(std::string_view s, F&& f) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    // The ICU macros index with int32_t, so longer text is read only up to that limit.
    const int32_t length = int32_t(std::min<size_t>(s.size(), INT32_MAX));
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        // U8_NEXT reports an ill-formed sequence as a negative value and has already moved past
        // it, so the loop goes on.
        if (c < 0) c = 0xFFFD;
        if (!f(c)) return;
    }
}

}  // namespace

std::u16string toUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    eachCodePoint(utf8, [&](UChar32 c) {
        // A character above U+FFFF needs a surrogate pair: U+1F600 becomes D83D DE00.
        if (U16_LENGTH(c) == 2) {
            out.push_back(char16_t(U16_LEAD(c)));
            out.push_back(char16_t(U16_TRAIL(c)));
        } else {
            out.push_back(char16_t(c));
        }
        return true;
    });
    return out;
}

std::u32string codePoints(std::u16string_view utf16) {
    std::u32string out;
    out.reserve(utf16.size());
    const int32_t length = int32_t(std::min<size_t>(utf16.size(), INT32_MAX));
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U16_NEXT(utf16.data(), i, length, c);
        // U16_NEXT joins proper pairs, so a surrogate seen here is a lone one.
        out.push_back(U_IS_SURROGATE(c) ? U'\uFFFD' : char32_t(c));
    }
    return out;
}

std::string fromUtf16(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (char32_t c : codePoints(utf16)) {
        uint8_t buffer[4];
        int32_t at = 0;
        // The unchecked macro needs valid code points, which codePoints() ensures by replacing
        // lone surrogates; four bytes are then enough.
        U8_APPEND_UNSAFE(buffer, at, c);
        out.append(reinterpret_cast<const char*>(buffer), size_t(at));
    }
    return out;
}

int64_t utf16Length(std::string_view utf8) {
    int64_t units = 0;
    eachCodePoint(utf8, [&](UChar32 c) {
        units += U16_LENGTH(c);
        return true;
    });
    return units;
}

// For "a", U+1F600, "b" and a count of 2 the result is 1 + 2 = 3. A count past the end gives the
// full length.
int64_t utf16Offset(std::string_view utf8, int64_t count) {
    int64_t units = 0, seen = 0;
    if (count <= 0) return 0;
    eachCodePoint(utf8, [&](UChar32 c) {
        units += U16_LENGTH(c);
        return ++seen < count;
    });
    return units;
}

int64_t codePointOffset(std::string_view utf8, int64_t utf16Units) {
    int64_t units = 0, points = 0;
    // Needed because the callback counts a character before it tests the limit.
    if (utf16Units <= 0) return 0;
    eachCodePoint(utf8, [&](UChar32 c) {
        units += U16_LENGTH(c);
        ++points;
        return units < utf16Units;
    });
    return points;
}

}  // namespace brivane::platform
