// Text in the units the desktop's parts count in: the helper speaks UTF-8,
// ranges are UTF-16 code units, some toolkits count code points. Invalid
// UTF-8 and lone surrogates read as U+FFFD (each invalid byte one character).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brivane::platform {

std::u16string toUtf16(std::string_view utf8);
std::string fromUtf16(std::u16string_view utf16);
std::u32string codePoints(std::u16string_view utf16);

int64_t utf16Length(std::string_view utf8);
// UTF-16 units before the first `codePoints` code points.
int64_t utf16Offset(std::string_view utf8, int64_t codePoints);
// Code points before a UTF-16 offset; an offset inside a surrogate pair
// counts the whole character.
int64_t codePointOffset(std::string_view utf8, int64_t utf16Units);

}  // namespace brivane::platform
