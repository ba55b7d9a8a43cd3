// Display-text helpers on arbitrary bytes: never crash, always valid UTF-8;
// a display line holds no line break, control or bidirectional formatting
// character (checked against ICU's character properties), and a cut to n
// characters holds at most n + 1 characters and 4n bytes plus the "…".
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ax/text.h"
#include "platform/text_units.h"

using namespace brivane;

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

bool validUtf8(const std::string& s) { return ax::sanitizeUtf8(s) == s; }

bool oneDisplayLine(const std::string& s) {
    for (int64_t i = 0, length = int64_t(s.size()); i < length;) {
        UChar32 c;
        U8_NEXT(s.data(), i, length, c);
        int8_t type = u_charType(c);
        if (c < 0 || type == U_CONTROL_CHAR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR ||
            u_hasBinaryProperty(c, UCHAR_BIDI_CONTROL))
            return false;
    }
    return true;
}

// A cut to `limit` characters: the characters, then "…" when it was cut.
void cutHolds(const std::string& cut, size_t limit) {
    check(validUtf8(cut) && oneDisplayLine(cut));
    check(ax::graphemeCount(cut) <= limit + 1);
    check(cut.size() <= limit * ax::bytesPerCharacterBound + 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    size_t limit = data[0] % 120;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    cutHolds(ax::clip(text, int64_t(limit)), limit);
    cutHolds(ax::displayTitle(text), size_t(ax::titleLimit));
    cutHolds(ax::actionLabel(text), size_t(ax::lineLimit));
    std::string line = ax::singleLine(text);
    check(validUtf8(line) && oneDisplayLine(line));
    std::string head = ax::firstGraphemes(text, limit, limit * ax::bytesPerCharacterBound);
    check(validUtf8(head) && head.size() <= limit * ax::bytesPerCharacterBound && ax::graphemeCount(head) <= limit);
    check(validUtf8(ax::trimHorizontal(text)) && validUtf8(ax::lowercase(text)));
    (void)platform::utf16Length(text);
    return 0;
}
