// Turning element numbers and window-relative points into screen points,
// and editing text through the accessibility interface alone.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "core/context.h"
#include "core/rpc.h"

namespace brivane::input {

// "element N (Role "label")", for messages; the label is clipped and never a
// secure field's text.
std::string elementName(platform::Accessibility& ax, const platform::Element& element, int64_t number);
// A window-relative point (bounds inclusive) as a screen point; fails with
// "the window has no position" or "point (x, y) is outside the window (w×h)".
platform::Point screenPoint(core::Context& context, const platform::Element& window, double x, double y);
// The centre of an element; "the element has no position on screen" when it has no area.
platform::Point center(core::Context& context, const platform::Element& element);
// The centre of element `number` for a pointer action in `window`; fails
// when that point is not inside the window's frame on screen, where the
// pointer would land on something else.
platform::Point pointerTarget(core::Context& context, const platform::Element& window, const platform::Element& element,
                              int64_t number);
// Asks for the keyboard focus on `element` (number `number` of the request)
// and waits a short time for the application to report it there, or inside it
// for a composite field such as an editable combo box. Fails, naming the
// element, when the focus stays elsewhere: keys must never reach another field.
void takeKeyboardFocus(core::Context& context, platform::Pid pid, const platform::Element& element, int64_t number);
// Replaces the element's selection with `text`; true only when the value
// changed and shows the text's first 20 characters (a secure field: when its
// length changed). A value that changed
// otherwise is set back to what it was; fails only when that does not hold.
bool insertText(core::Context& context, const std::string& text, const platform::Element& element);
// Whether a character of `sent` that takes at least `shortest` bytes in
// UTF-8 is missing from `shown`: 2 for every character beyond ASCII, 4 for
// those beyond the Basic Multilingual Plane.
bool losesCharacters(const std::string& sent, const std::string& shown, size_t shortest);
// After text was sent by keys or pasted (`how`: "typed", "pasted") into
// element `number`: fails, saying what it reads, when its value lacks a
// character beyond ASCII that was sent, within a short while (an application
// may rewrite the rest: corrected words, curled quotes). Nothing is checked
// for a text with a line feed (it may confirm the field), a secure field, or
// an element without a value.
void requireText(core::Context& context, const platform::Element& element, int64_t number, const std::string& text,
                 const char* how);
// What a selection covers: the range in the element's text and how many
// user-perceived characters that is.
struct TextTarget {
    platform::Range range;
    size_t characters = 0;
};
// The first occurrence of `text` (case-sensitive, canonically equivalent), or
// everything when `text` is empty; fails when the element has no text or the
// text is not in it.
TextTarget textTarget(core::Context& context, const std::string& text, const platform::Element& element);
// Selects through the accessibility interface; false when the element refuses.
bool setSelection(core::Context& context, const platform::Element& element, platform::Range range);
// Selects the first occurrence of `text`, or everything when `text` is empty;
// fails when the element does not allow selecting.
void selectText(core::Context& context, const std::string& text, const platform::Element& element);
// At most this many characters are selected by keys.
constexpr size_t maxSelectKeys = 2000;
// For an element that places its caret but will not select a range: the caret
// at the start, the keyboard focus confirmed on the element, then one
// shift+right per character; true only when the element then reports exactly
// that selection. Fails like takeKeyboardFocus when the focus stays elsewhere.
bool selectByKeys(core::Context& context, platform::Pid pid, const platform::Element& window, const platform::Element& element,
                  int64_t number, const TextTarget& target);
// Moves the scroll bar of the scroll area under `at` by `amount` hundredths of
// its range; true when a value was set. Never fails.
bool scrollWithoutPointer(core::Context& context, platform::Pid pid, platform::Point at, const std::string& direction,
                          int32_t amount);

}  // namespace brivane::input
