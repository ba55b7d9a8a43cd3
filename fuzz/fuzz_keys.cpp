// Key combinations and typed text on arbitrary bytes: a combination either
// fails with RPCError having posted nothing, or posts exactly one key down and
// one key up; typed text never splits a surrogate pair between events.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "input/events.h"
#include "platform/sim/desktop.h"

using namespace brivane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto desktop = platform::sim::Desktop::fromText("{}");
    static core::Context context(*desktop);
    if (size == 0) return 0;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    desktop->clearPostedEvents();
    if (data[0] & 1) {
        try {
            input::pressKey(context, text);
        } catch (const core::RPCError&) {
            if (!desktop->postedEvents().empty()) std::abort();
            return 0;
        }
        if (desktop->postedEvents().size() != 2) std::abort();
    } else {
        input::typeText(context, text);
        for (auto& posted : desktop->postedEvents()) {
            auto* key = std::get_if<platform::KeyEvent>(&posted.event);
            if (!key || key->unicode.empty()) continue;
            char16_t last = key->unicode.back();
            if (last >= 0xD800 && last < 0xDC00) std::abort();  // a high surrogate left without its pair
        }
    }
    return 0;
}
