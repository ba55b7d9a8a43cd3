// platform::Events through XTest: the helper's virtual key codes and
// modifier flags are mapped onto X keysyms; text is typed key by key, binding
// a spare keycode for characters the keymap lacks.
#pragma once

#include <X11/X.h>

#include <optional>
#include <map>
#include <string>
#include <vector>

#include "platform/linux/x11/display.h"
#include "platform/platform.h"

namespace brivane::platform::linux_backend {

// The X keysym for one of the helper's virtual key codes.
std::optional<KeySym> keysymForKeyCode(uint16_t keyCode);
// Modifier keysyms for the helper's flags, in press order.
std::vector<KeySym> modifierKeysyms(uint64_t flags);
// The keysym that types one Unicode code point.
KeySym keysymForCodePoint(char32_t codePoint);

class XTestEvents final : public Events {
public:
    explicit XTestEvents(X11& x11) : x11_(x11) {}
    ~XTestEvents() override;
    bool createEventSource() override;
    bool postMouse(const MouseEvent& event) override;
    bool postScroll(const ScrollEvent& event) override;
    bool postKey(const KeyEvent& event) override;

private:
    bool typeText(const std::u32string& text);
    X11& x11_;
    // Spare keycodes bound by the last text typed. They stay bound until the
    // next text or the end: an application may translate a key event after
    // the text has been sent (Chromium does), and must still find the symbol.
    std::map<KeySym, KeyCode> held_;
};

}  // namespace brivane::platform::linux_backend
