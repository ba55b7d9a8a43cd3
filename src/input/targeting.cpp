#include "input/targeting.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "ax/readers.h"
#include "ax/text.h"
#include "platform/text_units.h"
#include "apps/activation.h"
#include "input/events.h"
#include "platform/ax_names.h"

namespace brivane::input {

using platform::Element;
using platform::Point;
using platform::Range;
using platform::Value;

namespace {

// A coordinate cut toward zero, in decimal. Formatting the truncated double
// itself (rather than converting it to an integer) keeps values far beyond
// the 64-bit range well defined; adding 0.0 turns -0 into 0.
std::string wholeNumber(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // The largest double has 309 digits before the decimal point, so the text fits with its sign
    // and terminator.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.0f", std::trunc(value) + 0.0);
    return buffer;
}

std::optional<Range> findUtf16(const std::string& haystack, const std::string& needle) {
    auto found = ax::findText(haystack, needle);
    if (!found) return std::nullopt;
    return Range{found->location, found->length};
}

// The platform takes 32-bit float coordinates; a conversion out of that
// range would be undefined.
float toFloat(double value) {
    constexpr double limit = std::numeric_limits<float>::max();
    // NaN is taken out first because clamping does not bound it.
    if (std::isnan(value)) return 0;
    return float(std::clamp(value, -limit, limit));
}

}  // namespace

Point screenPoint(core::Context& context, const Element& window, double x, double y) {
    auto frame = ax::frame(context.ax(), window);
    if (!frame) throw core::RPCError("the window has no position");
    if (x >= 0 && y >= 0 && x <= frame->width && y <= frame->height) return Point{frame->x + x, frame->y + y};
    throw core::RPCError("point (" + wholeNumber(x) + ", " + wholeNumber(y) + ") is outside the window (" +
                         wholeNumber(frame->width) + "\u00D7" + wholeNumber(frame->height) + ")");
}

namespace {

constexpr int64_t focusFirstWaitMs = 60;  // an application moves the focus on its next turn
constexpr double focusWaitLimit = 0.5;    // seconds after which the focus is taken to stay where it is
constexpr int64_t focusPollMs = 30;

// Roles of one input made of parts, whose focus lands on an inner text part.
bool isCompositeField(const std::string& role) {
    return role == AX::ComboBox || role == AX::Incrementor || role == AX::TextField || role == AX::TextArea;
}

// Asks the application which element has the focus, and relies on the element's own Focused
// attribute only when no focused element can be read.
bool holdsFocus(platform::Accessibility& ax, platform::Pid pid, const Element& element) {
    auto focused = ax::element(ax::attribute(ax, ax.applicationElement(pid), AX::FocusedUIElement));
    if (!focused) return ax::text(ax, element, AX::Focused) == std::optional<std::string>("1");
    if (*focused == element) return true;
    if (!isCompositeField(ax::text(ax, element, AX::Role).value_or(""))) return false;
    Element at = *focused;
    // Looks at the parent and the grandparent of the focused element, no further. A text part
    // inside a group inside a combo box counts; one level deeper does not.
    for (int step = 0; step < 2; ++step) {
        auto parent = ax::element(ax::attribute(ax, at, AX::Parent));
        if (!parent) return false;
        if (*parent == element) return true;
        at = *parent;
    }
    return false;
}

}  // namespace

std::string elementName(platform::Accessibility& ax, const Element& element, int64_t number) {
    std::string role = ax::text(ax, element, AX::Role).value_or("?");
    auto label = ax::text(ax, element, AX::Title);
    if (!label) label = ax::text(ax, element, AX::Description);
    if (!label && !ax::isSecure(ax, element, role)) label = ax::text(ax, element, AX::Value);
    // Role "AXButton" with title "Save" and number 7 gives: element 7 (Button "Save"). Without a
    // label the quoted part is left out.
    std::string name = "element " + std::to_string(number) + " (" +
                       ax::clip(std::string_view(role).substr(role.compare(0, 2, "AX") == 0 ? 2 : 0));
    if (label) name += " \"" + ax::clip(*label, 40) + "\"";
    return name + ")";
}

namespace {

// Where the pointer acts on an element: its centre, unless that lies on an
// element of its own role inside it (a tree item whose frame covers its
// expanded subtree: the centre is another row). Then the middle of the
// band above the first of those.
Point ownPoint(core::Context& context, const Element& element) {
    Point at = center(context, element);
    auto& ax = context.ax();
    const auto frame = ax::frame(ax, element);
    const auto role = ax::text(ax, element, AX::Role);
    if (!frame || !role) return at;
    constexpr size_t looked = 64;
    std::optional<double> top;
    bool covered = false;
    auto children = ax::children(ax, element);
    for (size_t i = 0; i < children.size() && i < looked; ++i) {
        if (ax::text(ax, children[i], AX::Role) != role) continue;
        auto inner = ax::frame(ax, children[i]);
        if (!inner || !(inner->width > 0) || !(inner->height > 0)) continue;
        if (at.x >= inner->minX() && at.x <= inner->maxX() && at.y >= inner->minY() && at.y <= inner->maxY()) covered = true;
        top = std::min(top.value_or(inner->minY()), inner->minY());
    }
    if (!covered || !top || *top - frame->minY() < 2) return at;
    return Point{frame->midX(), (frame->minY() + *top) / 2};
}

}  // namespace

Point pointerTarget(core::Context& context, const Element& window, const Element& element, int64_t number) {
    Point at = ownPoint(context, element);
    auto frame = ax::frame(context.ax(), window);
    if (!frame) throw core::RPCError("the window has no position");
    if (at.x >= frame->minX() && at.x <= frame->maxX() && at.y >= frame->minY() && at.y <= frame->maxY()) return at;
    throw core::RPCError("element " + std::to_string(number) + " is not inside its window on screen " +
                         "(its centre is at " + wholeNumber(at.x) + ", " + wholeNumber(at.y) +
                         "); scroll it into view or read the window again");
}

void takeKeyboardFocus(core::Context& context, platform::Pid pid, const Element& element, int64_t number) {
    auto& ax = context.ax();
    auto& clock = context.clock();
    ax.setAttributeValue(element, AX::Focused, Value(true));
    clock.sleepMs(focusFirstWaitMs);
    const double start = clock.now();
    while (!holdsFocus(ax, pid, element)) {
        if (clock.now() - start >= focusWaitLimit)
            throw core::RPCError(elementName(ax, element, number) +
                                 " did not take the keyboard focus, so nothing was typed; click it first, or choose a text field");
        clock.sleepMs(focusPollMs);
    }
}

Point center(core::Context& context, const Element& element) {
    auto frame = ax::frame(context.ax(), element);
    if (!frame || !(frame->width > 0) || !(frame->height > 0))
        throw core::RPCError("the element has no position on screen");
    return Point{frame->midX(), frame->midY()};
}

bool insertText(core::Context& context, const std::string& text, const Element& element) {
    auto& ax = context.ax();
    // A secure field's text cannot be read: its length tells whether the
    // text went in (else the keys would type it a second time).
    const bool secure = ax::isSecure(ax, element, ax::text(ax, element, AX::Role).value_or(""));
    auto shown = [&] { return ax::text(ax, element, secure ? AX::NumberOfCharacters : AX::Value).value_or(""); };
    std::string before = shown();
    auto settable = ax.isAttributeSettable(element, AX::SelectedText);
    if (!settable.succeeded() || !*settable.value) return false;
    if (ax.setAttributeValue(element, AX::SelectedText, Value(text)) != platform::ax_error::success) return false;
    context.clock().sleepMs(30);
    std::string after = shown();
    // An application may accept the call and not carry it out.
    if (after == before) return false;
    if (secure) return true;
    if (findUtf16(after, ax::firstGraphemes(text, 20)).has_value()) return true;
    // Or carry it out wrongly (Java's bridge cannot carry characters beyond
    // the Basic Multilingual Plane and inserts "ð" for one): what it put in
    // is taken out again before anything else is tried, or the text would
    // arrive twice.
    ax.setAttributeValue(element, AX::Value, Value(before));
    if (ax::text(ax, element, AX::Value).value_or("") != before)
        throw core::RPCError("inserting the text left the element reading \"" + ax::clip(after, 40) +
                             "\" and it could not be put back; read the window before acting on it again");
    return false;
}

bool losesCharacters(const std::string& sent, const std::string& shown, size_t shortest) {
    for (size_t i = 0; i < sent.size();) {
        auto lead = static_cast<unsigned char>(sent[i]);
        size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if (length >= shortest && shown.find(sent.substr(i, length)) == std::string::npos) return true;
        i += length;
    }
    return false;
}

void requireText(core::Context& context, const Element& element, int64_t number, const std::string& text,
                 const char* how) {
    auto& ax = context.ax();
    // A line feed may confirm the field and clear it; a secure field cannot be read.
    if (text.empty() || text.find('\n') != std::string::npos ||
        ax::isSecure(ax, element, ax::text(ax, element, AX::Role).value_or("")))
        return;
    constexpr int checks = 6;
    constexpr int64_t checkPauseMs = 50;
    std::optional<std::string> shown;
    for (int check = 0;; ++check) {
        shown = ax::text(ax, element, AX::Value);
        // Nothing to read, the text arrived, or arrived as the application
        // rewrote it (a word processor corrects "teh", capitalises a sentence,
        // curls quotes): what must be there is every character beyond ASCII
        // that was sent, which keys or a bridge can lose ("é" outside the
        // layout, an emoji in Java).
        if (!shown || findUtf16(*shown, text) || !losesCharacters(text, *shown, 2)) return;
        if (check == checks) break;
        context.clock().sleepMs(checkPauseMs);
    }
    throw core::RPCError(elementName(ax, element, number) + " reads \"" + ax::clip(*shown, 40) + "\" after the text was " +
                         how + ": it did not arrive as sent (an application may not take characters beyond its "
                         "keyboard layout by keys, or emoji at all); read the window before acting on it again");
}

TextTarget textTarget(core::Context& context, const std::string& text, const Element& element) {
    auto value = ax::text(context.ax(), element, AX::Value);
    if (!value) throw core::RPCError("the element has no text to select");
    if (text.empty()) return {Range{0, platform::utf16Length(*value)}, ax::graphemeCount(*value)};
    auto found = findUtf16(*value, text);
    if (!found) throw core::RPCError("\"" + ax::clip(text, 40) + "\" is not in the element's text");
    // A match never splits a character, so it holds as many as the text sought.
    return {*found, ax::graphemeCount(text)};
}

bool setSelection(core::Context& context, const Element& element, Range range) {
    return context.ax().setAttributeValue(element, AX::SelectedTextRange, Value(range)) == platform::ax_error::success;
}

void selectText(core::Context& context, const std::string& text, const Element& element) {
    if (!setSelection(context, element, textTarget(context, text, element).range))
        throw core::RPCError("the element does not allow selecting text");
}

bool selectByKeys(core::Context& context, platform::Pid pid, const Element& window, const Element& element,
                  int64_t number, const TextTarget& target) {
    if (target.characters > maxSelectKeys) return false;
    Range caret{target.range.location, 0};
    if (!setSelection(context, element, caret)) return false;
    apps::activate(context, pid, window);
    takeKeyboardFocus(context, pid, element, number);
    // Taking the focus may select the whole text of a field: the caret again.
    if (!setSelection(context, element, caret)) return false;
    for (size_t k = 0; k < target.characters; ++k) pressKey(context, "shift+right");
    context.clock().sleepMs(30);
    auto selected = ax::attribute(context.ax(), element, AX::SelectedTextRange);
    const Range* range = selected ? selected->get<Range>() : nullptr;
    return range && *range == target.range;
}

bool scrollWithoutPointer(core::Context& context, platform::Pid pid, Point at, const std::string& direction,
                          int32_t amount) {
    auto& ax = context.ax();
    auto hit = ax.elementAtPosition(ax.applicationElement(pid), toFloat(at.x), toFloat(at.y));
    if (!hit.succeeded()) return false;
    Element area = *hit.value;
    // The hit element and at most 30 of its ancestors.
    constexpr int parentSteps = 30;
    for (int step = 0;; ++step) {
        if (ax::text(ax, area, AX::Role) == AX::ScrollArea) break;
        if (step == parentSteps) return false;
        auto parent = ax::element(ax::attribute(ax, area, AX::Parent));
        if (!parent) return false;
        area = *parent;
    }
    bool vertical = direction == "up" || direction == "down";
    auto bar = ax::element(ax::attribute(ax, area, vertical ? AX::VerticalScrollBar : AX::HorizontalScrollBar));
    if (!bar) return false;
    auto current = ax::attribute(ax, *bar, AX::Value);
    auto old = current ? current->number() : std::nullopt;
    if (!old || !std::isfinite(*old)) return false;
    double step = amount * 0.01;
    double signedStep = direction == "down" || direction == "right" ? step : -step;
    double next = std::max(std::min(*old + signedStep, 1.0), 0.0);
    if (next == *old) return true;  // already at the end: nothing to scroll, by any route
    if (ax.setAttributeValue(*bar, AX::Value, Value(next)) != platform::ax_error::success) return false;
    // Some applications accept the value and move nothing (LibreOffice
    // Writer): the bar is read back, and the wheel scrolls where it did not
    // move.
    for (int look = 0; look < 2; ++look) {
        auto now = ax::attribute(ax, *bar, AX::Value);
        auto moved = now ? now->number() : std::nullopt;
        if (moved && std::isfinite(*moved) && std::abs(*moved - *old) > 1e-9) return true;
        context.clock().sleepMs(50);
    }
    return false;
}

}  // namespace brivane::input
