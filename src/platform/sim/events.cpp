// Synthetic input on the simulated desktop: every posted event is recorded
// for tests, then delivered to what it reaches, the way a window server
// would: the pointer to the element under it, keys and text to the focused
// element of the active application.
#include <algorithm>
#include <cmath>

#include "platform/keys.h"
#include "platform/sim/events.h"
#include "platform/sim/values.h"
#include "platform/text_units.h"
#include "platform/ax_names.h"

namespace brivane::platform::sim {

namespace {

// The desktop's own reading of key events: the helper's vocabulary.
namespace key = platform::key;
using namespace platform::modifier;
// Turns posted mouse, scroll and key events into changes of the model. A mouse event is hit-tested
// against the windows and resolved to the nearest element that reacts; the press is remembered
// until the release, which decides whether it was a click. Scrolling uses the pointer position
// left by the last mouse event, and keys go to the focus that clicks or effects have set. Each
// post method holds the model's lock throughout and returns false only when the model declines to
// record the event, not when nothing was hit.
constexpr double lineFraction = 0.01;  // one wheel line moves a scroll bar by 1 % of its range

// Shift changes letters only: 'a' becomes 'A', while '1' stays '1'. The caller takes a zero result
// as a key that types nothing.
char16_t printable(uint16_t code, bool shift) {
    char c = platform::keyCharacter(code);
    return char16_t(shift && c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

bool isTextEntry(const Node& node) {
    static const char* const roles[] = {AX::TextField, AX::TextArea, AX::ComboBox, AX::SecureTextField, AX::SearchField};
    return std::find(std::begin(roles), std::end(roles), node.role()) != std::end(roles);
}

// An element is enabled unless its attribute is a boolean false; a missing or non-boolean value
// counts as enabled.
bool isEnabled(const Node& node) {
    auto it = node.attributes.find(AX::Enabled);
    return it == node.attributes.end() || !it->second.isBool() || *it->second.get<bool>();
}

bool hasAction(const Node& node, const char* action) {
    return std::find(node.actions.begin(), node.actions.end(), action) != node.actions.end();
}

// The nearest element from the hit upwards that reacts to the pointer.
std::shared_ptr<Node> clickable(std::shared_ptr<Node> node) {
    for (auto n = node; n; n = n->parent.lock())
        if (isTextEntry(*n) || hasAction(*n, AX::Press) || n->role() == AX::Slider || n->settable.count(AX::Focused))
            return n;
    // With nothing reactive above it, the hit itself is returned, so a click there still activates
    // its application.
    return node;
}

std::shared_ptr<Node> ancestorWithRole(std::shared_ptr<Node> node, const std::string& role) {
    while (node && node->role() != role) node = node->parent.lock();
    return node;
}

// Selections are counted in UTF-16 units, so positions must be worked out on this form and not on
// the stored string.
std::u16string valueText(const Node& node) { return toUtf16(node.textAttribute(AX::Value).value_or("")); }

// The word around a UTF-16 index.
Range wordAt(const std::u16string& text, int64_t index) {
    // Units from 0x80 up count as word characters. This keeps surrogate pairs whole and keeps
    // std::isalnum within the values it accepts.
    auto isWordUnit = [](char16_t c) { return c >= 0x80 || std::isalnum(int(c)) || c == '_'; };
    int64_t start = std::clamp<int64_t>(index, 0, int64_t(text.size()));
    int64_t end = start;
    while (start > 0 && isWordUnit(text[size_t(start - 1)])) --start;
    while (end < int64_t(text.size()) && isWordUnit(text[size_t(end)])) ++end;
    // In "foo bar", index 5 gives start 4 and length 3. With no word character on either side the
    // range is empty.
    return Range{start, end - start};
}

// The text index under a horizontal position, spreading the text evenly over the field.
int64_t indexAt(const Node& node, double x) {
    auto f = node.frame();
    int64_t length = int64_t(valueText(node).size());
    // Without a usable frame the caret goes to the end of the text.
    if (!f || f->width <= 0) return length;
    double fraction = std::clamp((x - f->minX()) / f->width, 0.0, 1.0);
    // For ten units in a field at x 100 and 200 wide, a click at 150 gives 0.25, then 2.5, which
    // rounds to index 3.
    return int64_t(std::lround(fraction * double(length)));
}

}  // namespace

SimEvents::SimEvents(Model& model, Accessibility& actions, const Json& fixture) : model_(model), actions_(actions) {
    sourceAvailable_ = fixture.value("eventSource", true);
    // The starting position matters because a scroll may arrive before any mouse event.
    if (fixture.contains("pointer")) pointer_ = Point{fixture["pointer"].at(0).get<double>(), fixture["pointer"].at(1).get<double>()};
}

bool SimEvents::createEventSource() {
    std::lock_guard guard(model_.lock());
    return sourceAvailable_;
}

namespace {

// The element under a screen point: the active application's windows first,
// front to back, then those of the other applications.
std::shared_ptr<Node> nodeAtPoint(Model& model, Point p) {
    std::vector<Pid> order;
    if (auto active = model.activePid()) order.push_back(*active);
    for (auto& a : model.apps())
        if (!model.activePid() || a->info.pid != *model.activePid()) order.push_back(a->info.pid);
    for (Pid pid : order)
        for (auto& window : model.windowsOf(pid)) {
            // A minimized window keeps its frame in the model but must not catch the pointer.
            if (auto minimized = window->attributes.find(AX::Minimized);
                minimized != window->attributes.end() && minimized->second.isBool() && *minimized->second.get<bool>())
                continue;
            // The first window with a hit wins, so a window in front hides those behind it.
            if (auto hit = deepestAt(window, p)) return hit;
        }
    return nullptr;
}

// Puts a slider's value where the pointer is along it.
void slideTo(Model& model, const std::shared_ptr<Node>& slider, Point p) {
    // The new value is stored before the "change" effects run, so they see it.
    auto f = slider->frame();
    if (!f || f->width <= 0 || f->height <= 0) return;
    bool vertical = f->height > f->width;
    // Screen y grows downwards, so a vertical slider is measured from its bottom edge: with a
    // frame from 0 to 200, a pointer at y 50 gives 0.75, or 75 on the default range of 0 to 100.
    double fraction = vertical ? (f->maxY() - p.y) / f->height : (p.x - f->minX()) / f->width;
    fraction = std::clamp(fraction, 0.0, 1.0);
    double low = slider->attributes.count(AX::MinValue) ? slider->attributes[AX::MinValue].number().value_or(0) : 0;
    double high = slider->attributes.count(AX::MaxValue) ? slider->attributes[AX::MaxValue].number().value_or(100) : 100;
    double value = low + fraction * (high - low);
    auto& current = slider->attributes[AX::Value];
    // The value keeps its kind: a double stays a double, and anything else becomes a rounded
    // integer, so 37.6 is stored as 38.
    current = current.get<double>() ? Value(value) : Value(int64_t(std::lround(value)));
    model.runEffects(slider->behaviour.value("change", Json::array()), slider);
}

}  // namespace

bool SimEvents::postMouse(const MouseEvent& event) {
    std::lock_guard guard(model_.lock());
    // A declined event stops here, before the pointer moves or a press is remembered.
    if (!model_.recordEvent(event)) return false;
    pointer_ = event.point;
    auto hit = nodeAtPoint(model_, event.point);
    auto target = hit ? clickable(hit) : nullptr;
    switch (event.type) {
    case MouseEventType::leftDown:
    case MouseEventType::rightDown:
        // Remembered even when null, so that a press over empty space makes the following release
        // do nothing.
        pressed_ = target;
        if (target && target->role() == AX::Slider && isEnabled(*target)) slideTo(model_, target, event.point);
        break;
    case MouseEventType::leftDragged:
        // The drag follows the slider that was pressed, not the element now under the pointer, so
        // it goes on tracking outside the frame.
        if (auto held = pressed_.lock(); held && held->alive && held->role() == AX::Slider) slideTo(model_, held, event.point);
        break;
    case MouseEventType::leftUp:
    case MouseEventType::rightUp: {
        auto held = pressed_.lock();
        // Cleared before any action runs, so that each press is matched by at most one release.
        pressed_.reset();
        // A press counts only when the button comes up over the element it went down on.
        if (!held || !held->alive || held != target || !isEnabled(*target)) break;
        model_.setActivePid(target->pid);
        if (event.type == MouseEventType::rightUp) {
            // Actions go through the accessibility interface, so a derived implementation sees
            // clicks as well.
            if (hasAction(*target, AX::ShowMenu)) actions_.performAction(model_.elementFor(target), AX::ShowMenu);
        } else if (target->role() == AX::Slider) {
            slideTo(model_, target, event.point);
        } else if (isTextEntry(*target)) {
            model_.setFocus(target->pid, target);
            int64_t at = indexAt(*target, event.point.x);
            // Three or more clicks select everything, two select the word, and one places an empty
            // selection as the caret.
            if (event.clickState >= 3) target->selection = Range{0, int64_t(valueText(*target).size())};
            else if (event.clickState == 2) target->selection = wordAt(valueText(*target), at);
            else target->selection = Range{at, 0};
        } else {
            if (target->settable.count(AX::Focused)) model_.setFocus(target->pid, target);
            // Focus is set first, so the action's effects find it in place. The second release of
            // a double click has click state 2 and does not press again.
            if (hasAction(*target, AX::Press) && event.clickState <= 1) actions_.performAction(model_.elementFor(target), AX::Press);
        }
        break;
    }
    default: break;
    }
    return true;
}

bool SimEvents::postScroll(const ScrollEvent& event) {
    std::lock_guard guard(model_.lock());
    if (!model_.recordEvent(event)) return false;
    // The nearest scroll area around the pointer takes the event; inner areas win over the ones
    // that enclose them.
    auto area = ancestorWithRole(nodeAtPoint(model_, pointer_), AX::ScrollArea);
    if (!area) return true;
    // Positive wheel lines move the content up (or left): the thumb goes toward 0.
    auto move = [&](const char* barName, int32_t lines) {
        if (lines == 0) return;
        // The scroll area refers to its bar through an attribute that holds an element; without
        // one, that direction is ignored.
        auto it = area->attributes.find(barName);
        if (it == area->attributes.end() || !it->second.isElement()) return;
        auto bar = model_.nodeOf(*it->second.get<Element>());
        if (!bar) return;
        double old = bar->attributes[AX::Value].number().value_or(0);
        // Bar values run from 0 to 1: three lines from 0.5 give 0.47, and the ends are clamped.
        bar->attributes[AX::Value] = Value(std::clamp(old - lines * lineFraction, 0.0, 1.0));
        model_.runEffects(bar->behaviour.value("change", Json::array()), bar);
    };
    move(AX::VerticalScrollBar, event.wheel1);
    move(AX::HorizontalScrollBar, event.wheel2);
    return true;
}

namespace {

// Types into a text element: replaces the selection, leaves the caret after
// the text. A single-line field takes a line break as "confirm".
void typeInto(Model& model, const std::shared_ptr<Node>& node, const std::u16string& typed) {
    bool singleLine = node->role() != AX::TextArea;
    std::u16string text = valueText(*node);
    // The text may have been changed by an effect since the selection was made, so the range is
    // fitted to the present length.
    Range r = clampRange(node->selection, text.size());
    std::u16string inserted;
    bool confirm = false;
    for (char16_t c : typed) {
        // In a single-line field "ab" followed by a line break inserts "ab" and then confirms; the
        // break itself is not stored.
        if (singleLine && (c == u'\n' || c == u'\r')) confirm = true;
        else inserted.push_back(c);
    }
    // With nothing to insert and nothing selected, the text stays and no "change" effects run.
    if (!inserted.empty() || r.length > 0) {
        text.replace(size_t(r.location), size_t(r.length), inserted);
        node->attributes[AX::Value] = Value(fromUtf16(text));
        // Typing "u" over the middle three letters of "hello" gives "huo" with the caret at 2.
        node->selection = Range{r.location + int64_t(inserted.size()), 0};
        model.runEffects(node->behaviour.value("change", Json::array()), node);
    }
    // Confirm comes after the change, so its effects see the finished text.
    if (confirm && node->behaviour.contains(AX::Confirm)) model.runEffects(node->behaviour[AX::Confirm], node);
}

// Deletes the selection, or one character before (or after) the caret.
void deleteText(Model& model, const std::shared_ptr<Node>& node, bool forward) {
    std::u16string text = valueText(*node);
    Range r = clampRange(node->selection, text.size());
    if (r.length == 0) {
        size_t at = size_t(r.location);
        if (forward) {
            if (at >= text.size()) return;
            // A high surrogate followed by another unit is removed together with it, so that half
            // a character is not left behind.
            r.length = at + 1 < text.size() && (text[at] & 0xFC00) == 0xD800 ? 2 : 1;
        } else {
            if (at == 0) return;
            // The same going backwards: after "a" and an emoji the caret is at 3, and two units
            // from index 1 are removed.
            r.length = at >= 2 && (text[at - 1] & 0xFC00) == 0xDC00 ? 2 : 1;
            r.location -= r.length;
        }
    }
    text.erase(size_t(r.location), size_t(r.length));
    node->attributes[AX::Value] = Value(fromUtf16(text));
    node->selection = Range{r.location, 0};
    model.runEffects(node->behaviour.value("change", Json::array()), node);
}

// The first plain-text entry on the pasteboard.
std::optional<std::string> pasteboardString(const std::vector<PasteboardItem>& items) {
    for (auto& item : items)
        for (auto& [type, data] : item.entries)
            if (type == pasteboardTypeString && data) return data;
    return std::nullopt;
}

}  // namespace

bool SimEvents::postKey(const KeyEvent& event) {
    std::lock_guard guard(model_.lock());
    if (!model_.recordEvent(event)) return false;
    // Key releases are recorded but change nothing.
    if (!event.down || !model_.activePid()) return true;
    App* owner = model_.app(*model_.activePid());
    auto node = owner ? owner->focused.lock() : nullptr;
    if (!node || !node->alive || !isEnabled(*node)) return true;
    // Typing reaches a field even when it ignores accessibility sets.
    bool editable = isTextEntry(*node);
    std::u16string text = valueText(*node);
    // Command combinations return before the typing code, so command with v pastes and does not
    // also type a "v".
    if (event.flags & command) {
        Range r = clampRange(node->selection, text.size());
        std::u16string selected = text.substr(size_t(r.location), size_t(r.length));
        // Text in a secure field can be neither copied nor cut, though it can be selected and
        // replaced.
        bool secure = node->role() == AX::SecureTextField;
        if (event.keyCode == key::a && isTextEntry(*node)) node->selection = Range{0, int64_t(text.size())};
        // Copying needs only a selection, even in an element that is not a text entry; the
        // deletion for a cut follows below and needs an editable one.
        if ((event.keyCode == key::c || event.keyCode == key::x) && !selected.empty() && !secure) {
            model_.pasteboardContents().clear();
            model_.pasteboardContents().push_back(PasteboardItem{{{pasteboardTypeString, fromUtf16(selected)}}});
        }
        if (event.keyCode == key::x && editable && !secure && !selected.empty()) deleteText(model_, node, false);
        // Pasted text takes the same path as typing, so a line break in it confirms a single-line
        // field.
        if (event.keyCode == key::v && editable)
            if (auto pasted = pasteboardString(model_.pasteboardContents())) typeInto(model_, node, toUtf16(*pasted));
        return true;
    }
    // Text carried by the event wins over the key code.
    if (!event.unicode.empty()) {
        if (editable) typeInto(model_, node, event.unicode);
        return true;
    }
    switch (event.keyCode) {
    case key::returnKey:
        // An element's own confirm effects come first, even in a text area; only without them does
        // the key add a line there.
        if (node->behaviour.contains(AX::Confirm)) model_.runEffects(node->behaviour[AX::Confirm], node);
        else if (editable && node->role() == AX::TextArea) typeInto(model_, node, u"\n");
        break;
    case key::deleteKey:
    case key::forwardDelete:
        if (editable) deleteText(model_, node, event.keyCode == key::forwardDelete);
        break;
    case key::left:
    case key::right: {
        Range r = clampRange(node->selection, text.size());
        // A selection collapses to its near edge: from location 2 and length 3, left gives 2 and
        // right gives 5. A bare caret moves by one unit and stops at the ends.
        int64_t at = event.keyCode == key::left ? std::max<int64_t>(r.location - (r.length ? 0 : 1), 0)
                                              : std::min<int64_t>(r.location + (r.length ? r.length : 1), int64_t(text.size()));
        node->selection = Range{at, 0};
        break;
    }
    default:
        // Control and alternate combinations type nothing.
        if (char16_t c = printable(event.keyCode, event.flags & shift);
            c && editable && !(event.flags & (control | alternate)))
            typeInto(model_, node, std::u16string(1, c));
    }
    return true;
}

}  // namespace brivane::platform::sim
