// AtspiAccessibility's writes: attribute values and actions.
#include <atspi/atspi.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "platform/ax_names.h"
#include "platform/linux/atspi/accessibility.h"
#include "platform/linux/atspi/choices.h"
#include "platform/linux/atspi/elements.h"
#include "platform/linux/web_engine.h"
#include "platform/text_units.h"

namespace brivane::platform::linux_backend {

// Sets a position in a range through the Value interface; none when the
// element has no such interface. A scroll bar's position is given in 0...1.
std::optional<int> AtspiAccessibility::setRangeValue(AtspiAccessible* a, const Value& value, const std::string& bus) {
    // An empty result means only that there is no Value interface; a failure comes back as a code.
    // setAttributeValue relies on the difference: on an empty result it goes on to another way of
    // setting the value, on a code it stops.
    auto v = iface<AtspiValue>(a, atspi_accessible_get_value_iface);
    if (!v) return std::nullopt;
    // A string counts as a number only when strtod reads it to its last character: "3.5" is taken,
    // while "21%" leaves the "%" unread and is refused, as is an empty string.
    std::optional<double> number = value.number();
    if (!number) {
        if (auto s = value.get<std::string>()) {
            char* end = nullptr;
            double parsed = std::strtod(s->c_str(), &end);
            if (end && *end == '\0' && !s->empty()) number = parsed;
        }
    }
    // strtod also accepts "inf" and "nan", so a parsed number can still be unusable here.
    if (!number || !std::isfinite(*number)) return ax_error::illegalArgument;
    // Only the fraction role is scaled: with a minimum of 0 and a maximum of 200, 0.25 becomes 50,
    // and 1.7 is first clamped to 1 and becomes 200. Other ranges get the number in their own
    // units, unclamped by this method.
    if (valueIsFraction(roleOf(readAhead_, a))) {
        double min = atspi_value_get_minimum_value(v.get(), nullptr);
        double max = atspi_value_get_maximum_value(v.get(), nullptr);
        number = min + std::clamp(*number, 0.0, 1.0) * (max - min);
    }
    GError* error = nullptr;
    atspi_value_set_current_value(v.get(), *number, &error);
    return client_.resultCode(error, bus);
}

// Picks the route by attribute once the element is known to be usable. Bare elements leave before
// the client's lock is taken; everything after it runs under the lock until return, the short
// waits for a browser included. Most routes end in an AT-SPI call whose GError is turned into a
// result code.
int AtspiAccessibility::setAttributeValue(const Element& element, std::string_view attribute, const Value& value) {
    auto* e = element.as<AtspiElement>();
    if (!e) return ax_error::invalidUIElement;
    if (e->kind == AtspiElement::Kind::bare) {
        if (attribute != AX::Main && attribute != AX::Focused) return ax_error::attributeUnsupported;
        // Neither attribute can be switched off here: false, or a value that is no boolean, does
        // nothing and still answers success.
        if (!value.isBool() || !*value.get<bool>()) return ax_error::success;
        return actOnBare(*e, AX::Raise);
    }
    AtspiLock lock(client_.mutex());
    if (int code = check(*e)) return code;
    if (e->kind == AtspiElement::Kind::menu) return ax_error::attributeUnsupported;
    // Comes before the roles and states below are asked for, as those go through the same
    // read-ahead.
    readAhead_.changedByUs();
    AtspiAccessible* a = e->object.get();
    GError* error = nullptr;

    // The web content switches, on an application: the session's switch is
    // what browsers here listen to; Chromium also needs its start switch,
    // which "launch_app" gives it (see AXWebAccessibilityNotice).
    if (attribute == AX::ManualAccessibility || attribute == AX::EnhancedUserInterface) {
        if (roleOf(readAhead_, a) != ATSPI_ROLE_APPLICATION) return ax_error::attributeUnsupported;
        // Accepted without doing anything; only the manual switch below turns session
        // accessibility on.
        if (attribute == AX::EnhancedUserInterface) return ax_error::success;
        AtspiClient::enableSessionAccessibility();
        auto pid = client_.processId(a);
        // The session switch is already on by now, whatever the answer: success is kept for a
        // process with a known web engine.
        return pid && webEngineOfProcess(*pid) != WebEngine::none ? ax_error::success : ax_error::attributeUnsupported;
    }

    // An editable combo box skips this branch and takes its text by the routes further down.
    if (attribute == AX::Value && roleOf(readAhead_, a) == ATSPI_ROLE_COMBO_BOX &&
        !States(readAhead_, a).has(ATSPI_STATE_EDITABLE)) {
        // A pop-up button takes the option of that name; the caller reads the
        // value back to see that it did.
        auto wanted = value.get<std::string>();
        if (!wanted) return ax_error::illegalArgument;
        auto name = readableText(*wanted);
        for (auto& option : optionsOf(client_, a)) {
            // The first option of that name decides: each path below returns, so a later option of
            // the same name is never tried.
            if (readableName(option.element.get()) != name) continue;
            if (selectThroughList(option) && showsChoice(readAhead_, a, name)) return ax_error::success;
            // Reached when selecting through the list failed or the combo box does not show the
            // choice afterwards; then the option's own press action is tried.
            auto actions = actionsOf(client_, option.element.get());
            if (!actions.succeeded()) return actions.code;
            // With Activate::press, an action called "activate" counts as a press too. For
            // {"doDefault", "click"} the index is 1, since "doDefault" maps to an empty name.
            auto index = actionIndex(*actions.value, AX::Press, Activate::press);
            if (!index) return ax_error::actionUnsupported;
            int code = actionChannel_.perform(option.element.get(), *index);
            if (code != ax_error::success) return code;
            return showsChoice(readAhead_, a, name) ? ax_error::success : ax_error::cannotComplete;
        }
        return ax_error::illegalArgument;
    }
    if (attribute == AX::Value) {
        // A spin button is a text field too, whose number changes only when
        // its text is confirmed: a range takes the number itself.
        const bool range = valueOfRange(roleOf(readAhead_, a));
        // A range without a Value interface gives an empty result here and falls through to the
        // text route.
        if (range)
            if (auto code = setRangeValue(a, value, e->bus)) return *code;
        // Both are required: the interface alone does not show that the text can be changed now.
        if (auto editable = iface<AtspiEditableText>(a, atspi_accessible_get_editable_text_iface);
            editable && States(readAhead_, a).has(ATSPI_STATE_EDITABLE)) {
            std::string text;
            if (auto s = value.get<std::string>()) text = *s;
            else if (auto n = value.number()) text = std::to_string(*n);
            else return ax_error::illegalArgument;
            atspi_editable_text_set_text_contents(editable.get(), text.c_str(), &error);
            if (error) return client_.resultCode(error, e->bus);
            // Browsers apply the text after they have answered: wait a little
            // for it, so that the caller's check reads the new text.
            for (int attempt = 0; attempt < 10; ++attempt) {
                // Ten tries of 50 ms make about half a second of sleep at most. Text that never
                // matches, for instance because the field reformats it, still ends in success, and
                // the caller's own reading decides.
                if (textOf(client_, a).value == text) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                client_.pumpEvents();
            }
            return ax_error::success;
        }
        // Other roles may have a usable Value interface as well. A range was already asked above,
        // so it is not asked twice.
        if (!range)
            if (auto code = setRangeValue(a, value, e->bus)) return *code;
        return ax_error::attributeUnsupported;
    }
    if (attribute == AX::Focused) {
        auto component = iface<AtspiComponent>(a, atspi_accessible_get_component_iface);
        if (!component) return ax_error::attributeUnsupported;
        if (!value.isBool() || !*value.get<bool>()) return ax_error::success;  // focus cannot be given away
        atspi_component_grab_focus(component.get(), &error);
        return client_.resultCode(error, e->bus);
    }
    if (attribute == AX::SelectedTextRange || attribute == AX::SelectedText) {
        // The text is needed to convert or limit the offsets of a range; for a replacement this
        // read only shows that the element has readable text.
        auto read = textOf(client_, a);
        if (!read.succeeded()) return read.code;
        const std::optional<std::string>& text = read.value;
        auto textIface = iface<AtspiText>(a, atspi_accessible_get_text_iface);
        if (attribute == AX::SelectedTextRange) {
            auto range = value.get<Range>();
            if (!range || range->location < 0 || range->length < 0) return ax_error::illegalArgument;
            // Toolkits that count in UTF-16 units take the offsets as given, cut to the text's
            // length; for the others they become code points. In "a😀b" the "b" is at 3 in UTF-16
            // units and at 2 in code points.
            const bool utf16 = countsUtf16(*e);
            int64_t last = range->location + range->length;
            int start = int(utf16 ? std::min<int64_t>(range->location, utf16Length(*text))
                                  : codePointOffset(*text, range->location));
            int end = int(utf16 ? std::min<int64_t>(last, utf16Length(*text)) : codePointOffset(*text, last));
            // An empty range is a caret position. The ends are compared after conversion, so where
            // UTF-16 is counted, location 5 and length 2 in "abc" both become 3 and the caret goes
            // to the end.
            if (start == end) {
                atspi_text_set_caret_offset(textIface.get(), start, &error);
                return client_.resultCode(error, e->bus);
            }
            int selections = atspi_text_get_n_selections(textIface.get(), &error);
            if (error) return client_.resultCode(error, e->bus);
            // GTK 4.8 never answers AddSelection; the caller selects by keys instead.
            if (selections == 0 && toolkitOf(*e).gtk4) return ax_error::cannotComplete;
            // An existing selection is moved; adding one beside it could leave two in a toolkit
            // that allows several.
            if (selections > 0) atspi_text_set_selection(textIface.get(), 0, start, end, &error);
            else atspi_text_add_selection(textIface.get(), start, end, &error);
            return client_.resultCode(error, e->bus);
        }
        auto replacement = value.get<std::string>();
        auto editable = iface<AtspiEditableText>(a, atspi_accessible_get_editable_text_iface);
        if (!replacement) return ax_error::illegalArgument;
        if (!editable) return ax_error::attributeUnsupported;
        int start = 0, end = 0;
        int selections = atspi_text_get_n_selections(textIface.get(), &error);
        if (error) return client_.resultCode(error, e->bus);
        // The replacement takes the place of the first selection, or goes in at the caret when
        // there is none.
        if (selections > 0) {
            AtspiRange* range = atspi_text_get_selection(textIface.get(), 0, &error);
            if (error) return client_.resultCode(error, e->bus);
            // The offsets may come in either order, so 7 and 3 are read as 3 to 7. The range is
            // the caller's to free.
            start = std::min(range->start_offset, range->end_offset);
            end = std::max(range->start_offset, range->end_offset);
            g_free(range);
        } else {
            start = end = atspi_text_get_caret_offset(textIface.get(), &error);
            if (error) return client_.resultCode(error, e->bus);
        }
        // Deleting comes first and leaves `start` valid, since only text from there on goes away.
        // An empty replacement thus just removes the selection.
        if (end > start) {
            atspi_editable_text_delete_text(editable.get(), start, end, &error);
            if (error) return client_.resultCode(error, e->bus);
        }
        // GTK counts an insertion's length in bytes; Qt cuts the text to that
        // many UTF-16 units (a byte count would pad it with NULs).
        int length = int(countsUtf16(*e) ? utf16Length(*replacement) : int64_t(replacement->size()));
        // For "é" the length passed is 1 where UTF-16 units are counted and 2 where bytes are.
        atspi_editable_text_insert_text(editable.get(), start, replacement->c_str(), length, &error);
        return client_.resultCode(error, e->bus);
    }
    if (attribute == AX::Main) {
        if (!value.isBool() || !*value.get<bool>()) return ax_error::success;
        return raise(a);
    }
    return ax_error::attributeUnsupported;
}

// Finds the AT-SPI action behind the helper's name and performs it by index. A press on an option
// of a pop-up button is then checked against what the button shows, with selection through the
// list as second try.
int AtspiAccessibility::performAction(const Element& element, std::string_view action) {
    auto* e = element.as<AtspiElement>();
    if (!e) return ax_error::invalidUIElement;
    if (e->kind == AtspiElement::Kind::bare) return actOnBare(*e, action);
    AtspiLock lock(client_.mutex());
    if (int code = check(*e)) return code;
    if (e->kind == AtspiElement::Kind::menu) return ax_error::actionUnsupported;
    readAhead_.changedByUs();
    AtspiAccessible* a = e->object.get();
    auto context = contextOf(readAhead_, a);
    // actionNames offers this for a window even when the toolkit lists no such action, so
    // actionIndex might not find it.
    if (action == AX::Raise && roleNames(context).role == AX::Window) return raise(a);
    auto actions = actionsOf(client_, a);
    if (!actions.succeeded()) return actions.code;
    // The meaning of "activate" depends on the element: in a text field it answers to AX::Confirm
    // and not to AX::Press.
    auto index = actionIndex(*actions.value, action, activateMeaning(context));
    if (!index) return ax_error::actionUnsupported;
    int code = actionChannel_.perform(a, *index);
    if (code != ax_error::success || action != AX::Press) return code;
    // An option of a pop-up button must end up chosen: a browser may accept
    // the action and keep the old choice. Then the list's selection is asked.
    if (auto combo = comboOf(readAhead_, a)) {
        auto wanted = readableName(a);
        // Without a readable name there is nothing to compare, so the action's own success stands.
        if (!wanted || showsChoice(readAhead_, combo.get(), wanted)) return code;
        for (auto& option : optionsOf(client_, combo.get()))
            if (readableName(option.element.get()) == wanted) {
                // Its result is not needed: what the combo box shows afterwards decides the
                // answer.
                selectThroughList(option);
                break;
            }
        return showsChoice(readAhead_, combo.get(), wanted) ? ax_error::success : ax_error::cannotComplete;
    }
    return code;
}

}  // namespace brivane::platform::linux_backend
