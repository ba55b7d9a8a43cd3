#include "platform/linux/x11/events.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <thread>

#include "platform/keys.h"
#include "platform/text_units.h"

namespace brivane::platform::linux_backend {

std::optional<KeySym> keysymForKeyCode(uint16_t keyCode) {
    // Keys that type a character are that character's keysym (Latin-1).
    if (char c = keyCharacter(keyCode); c && c != ' ') return KeySym(static_cast<unsigned char>(c));
    static const std::map<uint16_t, KeySym> named = {
        {key::returnKey, XK_Return}, {key::tab, XK_Tab}, {key::space, XK_space}, {key::deleteKey, XK_BackSpace},
        {key::escape, XK_Escape}, {key::forwardDelete, XK_Delete}, {key::home, XK_Home}, {key::end, XK_End},
        {key::pageUp, XK_Prior}, {key::pageDown, XK_Next}, {key::left, XK_Left}, {key::right, XK_Right},
        {key::down, XK_Down}, {key::up, XK_Up}, {key::keypadEnter, XK_KP_Enter},
    };
    if (auto it = named.find(keyCode); it != named.end()) return it->second;
    // Function keys by their names.
    static const std::map<uint16_t, KeySym> functions = [] {
        std::map<uint16_t, KeySym> out;
        for (int n = 1; n <= 12; ++n) out[keyCodes().at("f" + std::to_string(n))] = XK_F1 + KeySym(n - 1);
        return out;
    }();
    if (auto it = functions.find(keyCode); it != functions.end()) return it->second;
    return std::nullopt;
}

std::vector<KeySym> modifierKeysyms(uint64_t flags) {
    std::vector<KeySym> out;
    // Command is the primary modifier, which is Control on Linux desktops.
    if (flags & (modifier::command | modifier::control)) out.push_back(XK_Control_L);
    if (flags & modifier::shift) out.push_back(XK_Shift_L);
    if (flags & modifier::alternate) out.push_back(XK_Alt_L);
    return out;
}

KeySym keysymForCodePoint(char32_t c) {
    if (c == '\n' || c == '\r') return XK_Return;
    if (c == '\t') return XK_Tab;
    if (c == 0x08) return XK_BackSpace;
    if ((c >= 0x20 && c < 0x7f) || (c >= 0xa0 && c <= 0xff)) return KeySym(c);
    return KeySym(0x01000000 | c);
}

namespace {
void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

unsigned int buttonOf(const MouseEvent& event) {
    switch (event.type) {
    case MouseEventType::rightDown:
    case MouseEventType::rightUp: return 3;
    case MouseEventType::otherDown:
    case MouseEventType::otherUp: return 2;
    default: return 1;
    }
}
}  // namespace

bool XTestEvents::createEventSource() {
    if (displayLost()) return false;
    std::lock_guard lock(x11_.mutex);
    int event, error, major, minor;
    return XTestQueryExtension(x11_.display, &event, &error, &major, &minor);
}

bool XTestEvents::postMouse(const MouseEvent& event) {
    if (!std::isfinite(event.point.x) || !std::isfinite(event.point.y) || displayLost()) return false;
    std::lock_guard lock(x11_.mutex);
    Display* d = x11_.display;
    int x = int(std::lround(std::clamp(event.point.x, -1e6, 1e6)));
    int y = int(std::lround(std::clamp(event.point.y, -1e6, 1e6)));
    if (event.type == MouseEventType::moved) {
        // A move onto where the pointer already is sends nothing, so a widget mapped
        // under a resting pointer never hears it enter and ignores the click: step off first.
        Window rootReturn, childReturn;
        int px, py, wx, wy;
        unsigned int mask;
        if (XQueryPointer(d, x11_.root, &rootReturn, &childReturn, &px, &py, &wx, &wy, &mask) && px == x && py == y)
            XTestFakeMotionEvent(d, -1, x > 0 ? x - 1 : x + 1, y, CurrentTime);
    }
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    switch (event.type) {
    case MouseEventType::leftDown:
    case MouseEventType::rightDown:
    case MouseEventType::otherDown: XTestFakeButtonEvent(d, buttonOf(event), True, CurrentTime); break;
    case MouseEventType::leftUp:
    case MouseEventType::rightUp:
    case MouseEventType::otherUp: XTestFakeButtonEvent(d, buttonOf(event), False, CurrentTime); break;
    default: break;  // moves and drags are the motion above
    }
    XFlush(d);
    return true;
}

bool XTestEvents::postScroll(const ScrollEvent& event) {
    if (displayLost()) return false;
    std::lock_guard lock(x11_.mutex);
    Display* d = x11_.display;
    // One press and release of buttons 4-7 is one notch of one line.
    auto turn = [&](int32_t lines, unsigned positive, unsigned negative) {
        unsigned button = lines > 0 ? positive : negative;
        int64_t count = std::min<int64_t>(std::abs(int64_t(lines)), 200);
        for (int64_t i = 0; i < count; ++i) {
            XTestFakeButtonEvent(d, button, True, CurrentTime);
            XTestFakeButtonEvent(d, button, False, CurrentTime);
        }
    };
    turn(event.wheel1, 4, 5);
    turn(event.wheel2, 6, 7);
    XFlush(d);
    return true;
}

namespace {
// Keycodes that carry no symbol, free to be bound for a moment.
std::vector<KeyCode> spareKeycodes(Display* d) {
    int minCode, maxCode, perCode;
    XDisplayKeycodes(d, &minCode, &maxCode);
    KeySym* map = XGetKeyboardMapping(d, KeyCode(minCode), maxCode - minCode + 1, &perCode);
    std::vector<KeyCode> out;
    if (!map) return out;
    for (int k = maxCode; k >= minCode; --k) {
        const KeySym* syms = &map[(k - minCode) * perCode];
        bool empty = true;
        for (int j = 0; j < perCode; ++j) empty = empty && syms[j] == NoSymbol;
        // Left bound by a helper that ended without unbinding: one Unicode
        // symbol in both columns and nothing else, as typeText binds them.
        bool leftover = perCode >= 2 && syms[0] >= 0x1000000 && syms[0] <= 0x110FFFF && syms[1] == syms[0];
        for (int j = 2; j < perCode && leftover; ++j) leftover = syms[j] == NoSymbol;
        if (empty || leftover) out.push_back(KeyCode(k));
    }
    XFree(map);
    return out;
}

void tap(Display* d, KeyCode code, bool shift) {
    KeyCode shiftCode = XKeysymToKeycode(d, XK_Shift_L);
    if (shift) XTestFakeKeyEvent(d, shiftCode, True, CurrentTime);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    if (shift) XTestFakeKeyEvent(d, shiftCode, False, CurrentTime);
}

// Binds (or, with `clear`, unbinds) keycodes to keysyms with one mapping change
// per run of adjacent keycodes.
void remap(Display* d, const std::map<KeySym, KeyCode>& bound, bool clear) {
    std::map<KeyCode, KeySym> byCode;
    for (const auto& [sym, code] : bound) byCode[code] = clear ? NoSymbol : sym;
    for (auto it = byCode.begin(); it != byCode.end();) {
        KeyCode first = it->first;
        std::vector<KeySym> syms;
        for (KeyCode next = first; it != byCode.end() && it->first == next; ++it, ++next) {
            syms.push_back(it->second);  // unshifted and shifted alike
            syms.push_back(it->second);
        }
        XChangeKeyboardMapping(d, first, 2, syms.data(), int(syms.size() / 2));
    }
}

// Takes the keymap changes announced so far, so keysym look-ups use the current map.
void refreshKeymap(Display* d) {
    XEvent event;
    while (XCheckTypedEvent(d, MappingNotify, &event)) XRefreshKeyboardMapping(&event.xmapping);
}
}  // namespace

XTestEvents::~XTestEvents() {
    if (held_.empty() || displayLost()) return;
    std::lock_guard lock(x11_.mutex);
    remap(x11_.display, held_, true);
    XSync(x11_.display, False);
}

bool XTestEvents::typeText(const std::u32string& text) {
    Display* d = x11_.display;
    // Characters the keymap lacks are bound to spare keycodes for the whole text
    // at once, in as few mapping changes as the spare keycodes allow: every change
    // makes each client, the window manager too, reload its keymap, and a window
    // manager busy reloading maps and raises nothing meanwhile.
    std::map<KeySym, KeyCode> bound;  // every symbol typed through a spare keycode
    std::vector<KeySym> missing;      // those not bound yet
    for (char32_t c : text) {
        KeySym sym = keysymForCodePoint(c);
        if (bound.count(sym) || std::find(missing.begin(), missing.end(), sym) != missing.end()) continue;
        if (auto held = held_.find(sym); held != held_.end()) {  // still bound from the last text
            bound[sym] = held->second;
            continue;
        }
        KeyCode code = XKeysymToKeycode(d, sym);
        if (code && (XkbKeycodeToKeysym(d, code, 0, 0) == sym || XkbKeycodeToKeysym(d, code, 0, 1) == sym)) continue;
        missing.push_back(sym);
    }
    std::map<KeySym, KeyCode> fresh;
    if (!missing.empty()) {
        // Free keycodes, then ours from the last text that this one does not use.
        std::vector<KeyCode> pool;
        auto inUse = [&](KeyCode code) {
            for (auto& [sym, used] : bound)
                if (used == code) return true;
            return std::find(pool.begin(), pool.end(), code) != pool.end();
        };
        for (KeyCode code : spareKeycodes(d))
            if (!inUse(code)) pool.push_back(code);
        for (auto& [sym, code] : held_)
            if (!inUse(code)) pool.push_back(code);
        for (size_t i = 0; i < missing.size() && i < pool.size(); ++i) fresh[missing[i]] = pool[i];
        // The rest of the text types what it can.
        remap(d, fresh, false);
        XSync(d, False);
        pause(30);  // clients refresh their keymap on the MappingNotify first
        std::erase_if(held_, [&](const auto& entry) {
            for (auto& [sym, code] : fresh)
                if (code == entry.second) return true;
            return false;
        });
        for (auto& [sym, code] : fresh) bound[sym] = code;
    }
    for (char32_t c : text) {
        KeySym sym = keysymForCodePoint(c);
        if (auto it = bound.find(sym); it != bound.end()) {
            tap(d, it->second, false);
            continue;
        }
        KeyCode code = XKeysymToKeycode(d, sym);
        if (!code) continue;
        tap(d, code, XkbKeycodeToKeysym(d, code, 0, 0) != sym);
    }
    XSync(d, False);
    for (auto& [sym, code] : fresh) held_[sym] = code;
    if (!fresh.empty()) {
        // Return once the window manager has caught up, so a window activated
        // or mapped next is not left waiting behind the keymap reloads.
        x11_.syncWithWindowManager(std::chrono::seconds(1));
    }
    return true;
}

bool XTestEvents::postKey(const KeyEvent& event) {
    if (displayLost()) return false;
    std::lock_guard lock(x11_.mutex);
    Display* d = x11_.display;
    refreshKeymap(d);
    if (!event.unicode.empty()) {
        if (!event.down) return true;  // the text was typed on the key-down event
        return typeText(codePoints(event.unicode));
    }
    auto sym = keysymForKeyCode(event.keyCode);
    if (!sym) return false;
    KeyCode code = XKeysymToKeycode(d, *sym);
    if (!code) return false;
    auto modifiers = modifierKeysyms(event.flags);
    if (event.down) {
        for (KeySym m : modifiers) XTestFakeKeyEvent(d, XKeysymToKeycode(d, m), True, CurrentTime);
        XTestFakeKeyEvent(d, code, True, CurrentTime);
    } else {
        XTestFakeKeyEvent(d, code, False, CurrentTime);
        for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
            XTestFakeKeyEvent(d, XKeysymToKeycode(d, *it), False, CurrentTime);
    }
    XFlush(d);
    return true;
}

}  // namespace brivane::platform::linux_backend
