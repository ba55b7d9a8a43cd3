// Synthetic input posted through the platform's event service. The waits
// between events give the receiving application time to see each one as
// real input would arrive; all of them go through the context's clock.
#include "input/events.h"

#include <unicode/unistr.h>

#include "ax/text.h"
#include "platform/keys.h"

namespace brivane::input {

using platform::KeyEvent;
using platform::MouseEvent;
using platform::MouseEventType;
using platform::Point;
using platform::ScrollEvent;

namespace {

struct Button {
    MouseEventType down, up;
    int number;
};

// Compared exactly: "Right" is not the right button.
Button chooseButton(const std::string& name) {
    if (name == "right" || name == "r") return {MouseEventType::rightDown, MouseEventType::rightUp, 1};
    if (name == "middle" || name == "m") return {MouseEventType::otherDown, MouseEventType::otherUp, 2};
    return {MouseEventType::leftDown, MouseEventType::leftUp, 0};
}

void postMouse(core::Context& context, MouseEventType type, Point at, int button = 0, int64_t clickState = 0) {
    // An event the platform cannot create is left out; the caller's waits still happen.
    context.platform.events().postMouse(MouseEvent{type, at, button, clickState});
}

// Removes every occurrence of `part`, scanning once from left to right.
std::string removeAll(const std::string& text, const std::string& part) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, part.size(), part) == 0) {
            i += part.size();
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

struct KeyCombination {
    uint16_t key = 0;
    uint64_t flags = 0;
};

KeyCombination readCombination(const std::string& combination) {
    std::string normal = removeAll(removeAll(ax::lowercase(combination), "_l"), "_r");
    std::optional<uint16_t> key;
    uint64_t flags = 0;
    bool anyToken = false;
    size_t start = 0;
    while (start <= normal.size()) {
        size_t end = normal.find_first_of("+ ", start);
        if (end == std::string::npos) end = normal.size();
        std::string token = normal.substr(start, end - start);
        start = end + 1;
        if (token.empty()) continue;
        anyToken = true;
        const auto& modifiers = platform::modifierFlags();
        const auto& codes = platform::keyCodes();
        if (auto modifier = modifiers.find(token); modifier != modifiers.end()) {
            flags |= modifier->second;
        } else if (auto code = codes.find(token); code != codes.end()) {
            key = code->second;
        } else {
            throw core::RPCError("unknown key '" + token + "' in '" + combination + "'");
        }
    }
    if (!anyToken || !key) throw core::RPCError("no key in '" + combination + "'");
    return {*key, flags};
}

// The wheel events carry a distance in whole lines. Splitting it in four
// would lose up to three lines, and a turn of one to three lines would move
// nothing; instead the remainder goes one line at a time into the first
// events, so the four events always add up to the requested distance.
int32_t quarter(int32_t distance, int index) {
    int32_t base = distance / 4;
    int32_t remainder = distance % 4;  // same sign as distance
    int32_t extra = remainder > 0 ? (index < remainder ? 1 : 0) : (index < -remainder ? -1 : 0);
    return base + extra;
}

}  // namespace

void mouseClick(core::Context& context, Point at, const std::string& buttonName, int64_t count) {
    Button button = chooseButton(buttonName);
    postMouse(context, MouseEventType::moved, at);
    context.clock().sleepMs(30);
    int64_t clicks = count < 2 ? 1 : count == 2 ? 2 : 3;
    for (int64_t k = 1; k <= clicks; ++k) {
        postMouse(context, button.down, at, button.number, k);
        context.clock().sleepMs(40);
        postMouse(context, button.up, at, button.number, k);
        context.clock().sleepMs(60);
    }
}

void mouseDrag(core::Context& context, Point from, Point to) {
    postMouse(context, MouseEventType::moved, from);
    context.clock().sleepMs(40);
    postMouse(context, MouseEventType::leftDown, from);
    constexpr int steps = 12;
    for (int i = 1; i <= steps; ++i) {
        Point step{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps};
        postMouse(context, MouseEventType::leftDragged, step);
        context.clock().sleepMs(16);
    }
    postMouse(context, MouseEventType::leftUp, to);
}

void scrollWheel(core::Context& context, Point at, int32_t dx, int32_t dy) {
    postMouse(context, MouseEventType::moved, at);
    context.clock().sleepMs(30);
    for (int i = 0; i < 4; ++i) {
        context.platform.events().postScroll(ScrollEvent{quarter(dy, i), quarter(dx, i)});
        context.clock().sleepMs(20);
    }
}

bool canPress(const std::string& combination) {
    try {
        readCombination(combination);
        return true;
    } catch (const core::RPCError&) {
        return false;
    }
}

void pressKey(core::Context& context, const std::string& combination) {
    KeyCombination keys = readCombination(combination);
    auto& events = context.platform.events();
    if (!events.postKey(KeyEvent{true, keys.key, keys.flags, {}}))
        throw core::RPCError("could not press '" + combination + "': the key event was refused");
    context.clock().sleepMs(25);
    events.postKey(KeyEvent{false, keys.key, keys.flags, {}});
}

void typeText(core::Context& context, const std::string& text) {
    // Invalid UTF-8 arrives as U+FFFD rather than as broken code units.
    icu::UnicodeString units = icu::UnicodeString::fromUTF8(text);
    const char16_t* data = units.getBuffer();
    const size_t length = size_t(units.length());
    constexpr size_t chunkSize = 16;
    auto& events = context.platform.events();
    for (size_t start = 0; start < length;) {
        size_t end = std::min(length, start + chunkSize);
        // A chunk never ends between the two halves of a surrogate pair: the
        // receiving application would see two broken characters.
        if (end < length && end - start > 1 && U16_IS_LEAD(data[end - 1]) && U16_IS_TRAIL(data[end])) --end;
        std::u16string chunk(data + start, data + end);
        events.postKey(KeyEvent{true, 0, 0, chunk});
        events.postKey(KeyEvent{false, 0, 0, chunk});
        context.clock().sleepMs(12);
        start = end;
    }
}

}  // namespace brivane::input
