// Display-text helpers on arbitrary bytes: never crash, always valid UTF-8,
// and the clip length rule holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ax/text.h"
#include "platform/text_units.h"

using namespace brivane;

static bool validUtf8(const std::string& s) { return ax::sanitizeUtf8(s) == s; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    int64_t limit = data[0] % 120;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string clipped = ax::clip(text, limit);
    if (!validUtf8(clipped)) std::abort();
    if (ax::graphemeCount(clipped) > size_t(limit) + 1) std::abort();
    std::string label = ax::actionLabel(text);
    (void)label;
    if (!validUtf8(ax::trimHorizontal(text)) || !validUtf8(ax::lowercase(text))) std::abort();
    (void)ax::firstGraphemes(text, size_t(limit));
    (void)platform::utf16Length(text);
    return 0;
}
