// AtspiAccessibility::read: each attribute the helper asks for, answered
// from AT-SPI by one entry of a table.
#include <algorithm>
#include <unordered_map>

#include "platform/ax_names.h"
#include "platform/linux/atspi/accessibility.h"
#include "platform/linux/atspi/choices.h"
#include "platform/linux/atspi/elements.h"
#include "platform/linux/atspi/reading_order.h"
#include "platform/linux/rich_text.h"
#include "platform/linux/web_engine.h"
#include "platform/text_units.h"

namespace brivane::platform::linux_backend {

namespace {

using R = AXResult<Value>;

Value elementValue(AtspiAccessible* owned, AtspiElement::Kind kind = AtspiElement::Kind::plain) {
    return Value(Element(std::make_shared<AtspiElement>(owned, kind)));
}

// Where a value stands in its range, 0 to 1 (a scroll bar's place).
double fractionOf(double current, double min, double max) { return max > min ? (current - min) / (max - min) : 0.0; }

Value childList(std::vector<Owned> children) {
    ValueList list;
    list.reserve(children.size());
    for (auto& child : children) list.push_back(elementValue(child.release()));
    return Value(std::move(list));
}

}  // namespace

// One attribute read of one element. The handlers that need the role find it
// in `context`, `role` and `names`, filled in before they are called (the
// role takes a look at the parent, which the others do not need).
struct AttributeRead {
    AtspiAccessibility& self;
    const AtspiElement& e;
    AtspiAccessible* a;
    std::string_view attribute;
    ReadAhead& fetched;
    RoleContext context{};
    AtspiRole role = ATSPI_ROLE_INVALID;
    RoleNames names;

    using Handler = R (AttributeRead::*)() const;
    struct Entry {
        Handler handler;
        bool needsRole;
    };
    static const Entry* find(std::string_view attribute);

    bool has(AtspiStateType state) const { return States(fetched, a).has(state); }

    // ---- attributes that do not depend on the role ----

    R enabled() const {
        // GTK 4 marks a usable widget SENSITIVE and never ENABLED; GTK 3 and Qt set both.
        States states(fetched, a);
        return R::ok(states.has(ATSPI_STATE_ENABLED) || states.has(ATSPI_STATE_SENSITIVE));
    }
    R focused() const { return R::ok(has(ATSPI_STATE_FOCUSED)); }
    R selected() const { return R::ok(has(ATSPI_STATE_SELECTED)); }
    // A page still loading: the settle waits longer for a busy web area.
    R busy() const { return R::ok(has(ATSPI_STATE_BUSY)); }

    // What a person cannot see: a hidden toolbar, dock, page or popover (not
    // VISIBLE); a closed menu (not SHOWING; the synthesized level of a
    // submenu item answers in readMenuLevel); and, outside web pages, what
    // has no area (a collapsed bar, a button that did not fit) or was not
    // placed on screen: GTK 3 gives G_MININT for the position of a widget
    // that is not drawn (an unshown notebook page, a collapsed expander's
    // contents, the pages of other tabs), and also for one scrolled out of
    // its viewport, which is listed (see scrolledOut). SHOWING decides only
    // where the frame cannot: GTK 3 drops it for widgets scrolled out of view
    // and announces nothing when they scroll back in, so a cached answer
    // would hide what scrolling brought in, where the frame, read afresh, is
    // right. Menus are still read through the menu bar.
    R hidden() const {
        States states(fetched, a);
        if (!states.has(ATSPI_STATE_VISIBLE)) return R::ok(true);
        AtspiRole own = roleOf(fetched, a);
        const auto toolkit = self.toolkitOf(e);
        const bool window = isWindowRole(own) && contextOf(fetched, a).topLevel;
        if (toolkit.gtk4) {
            // GTK 4.8 keeps VISIBLE on the pages of a stack that are not shown
            // and on unrevealed bars, and sets SHOWING on windows only; what
            // it has not placed on screen has no size.
            if (window) return R::ok(false);
            auto rect = self.extents(e);
            return R::ok(rect.succeeded() && rect.value->width == 0 && rect.value->height == 0);
        }
        bool menu = own == ATSPI_ROLE_POPUP_MENU ||
                    (own == ATSPI_ROLE_MENU && roleNames(contextOf(fetched, a)).role == AX::Menu);
        bool page = toolkit.gecko && (own == ATSPI_ROLE_SCROLL_PANE || own == ATSPI_ROLE_INTERNAL_FRAME ||
                                      own == ATSPI_ROLE_DOCUMENT_WEB || own == ATSPI_ROLE_DOCUMENT_FRAME);
        if ((menu || page) && !states.has(ATSPI_STATE_SHOWING)) return R::ok(true);
        // A viewer draws a document's pages itself and says which it shows.
        if (own == ATSPI_ROLE_PAGE) return R::ok(!states.has(ATSPI_STATE_SHOWING));
        if (toolkit.web || window) return R::ok(false);
        bool unplaced = false;
        auto rect = self.extents(e, &unplaced);
        if (rect.succeeded()) {
            // The tab of a notebook that shows no tabs holds its page and has
            // no area of its own (GTK 2): the toolkit's SHOWING decides.
            if (rect.value->isEmpty() && own == ATSPI_ROLE_PAGE_TAB) return R::ok(!states.has(ATSPI_STATE_SHOWING));
            return R::ok(rect.value->isEmpty());
        }
        if (unplaced) return R::ok(!scrolledOut());
        // A frame that is no frame (GTK's -1 sizes for what it has not laid
        // out, or for the tab of a notebook that shows no tabs, whose page
        // shows): the toolkit's SHOWING decides.
        return R::ok(rect.code == ax_error::noValue && !states.has(ATSPI_STATE_SHOWING));
    }

    // An element without a position, below a placed parent, that is a
    // viewport or lies inside one: GTK 3 gives G_MININT to what scrolled out
    // of a viewport too (and to the viewport itself once scrolled), and the
    // viewport's scrolling brings it back.
    bool scrolledOut() const {
        auto parent = parentOf(a);
        if (!parent || !self.extents(AtspiElement(static_cast<AtspiAccessible*>(g_object_ref(parent.get())),
                                                  AtspiElement::Kind::plain))
                            .succeeded())
            return false;
        if (roleOf(fetched, a) == ATSPI_ROLE_VIEWPORT) return true;
        for (int depth = 0; parent && depth < 64; ++depth) {
            AtspiRole role = roleOf(fetched, parent.get());
            if (role == ATSPI_ROLE_VIEWPORT) return true;
            if (role == ATSPI_ROLE_APPLICATION) return false;
            parent = parentOf(parent.get());
        }
        return false;
    }

    R webAccessibilityNotice() const {
        if (roleOf(fetched, a) != ATSPI_ROLE_APPLICATION) return R::fail(ax_error::attributeUnsupported);
        auto pid = self.client_.processId(a);
        if (!pid || webEngineOfProcess(*pid) != WebEngine::chromium || startedWithAccessibilitySwitch(*pid))
            return R::fail(ax_error::noValue);
        return R::ok(std::string(
            "this application is built on Chromium and was started without " + std::string(chromiumAccessibilitySwitch) +
            ", so its web pages are not shown here (only its own controls are); quit it and start it again with "
            "launch_app, which adds that switch"));
    }

    R description() const {
        if (auto known = fetchedText(fetched, a, &Fetched::description)) return R::ok(shownText(*known));
        GError* error = nullptr;
        gchar* text = atspi_accessible_get_description(a, &error);
        if (error) return R::fail(self.client_.resultCode(error, e.bus));
        std::string out = text ? text : "";
        g_free(text);
        return R::ok(shownText(std::move(out)));
    }

    R unsupported() const { return R::fail(ax_error::attributeUnsupported); }

    R frame() const {
        auto r = self.extents(e);
        if (!r.succeeded()) return R::fail(r.code);
        if (attribute == AX::Position) return R::ok(Point{r.value->x, r.value->y});
        if (attribute == AX::Size) return R::ok(Size{r.value->width, r.value->height});
        return R::ok(*r.value);
    }

    // ---- attributes that depend on the role ----

    R roleName() const { return R::ok(names.role); }
    R subrole() const { return names.subrole ? R::ok(*names.subrole) : R::fail(ax_error::noValue); }
    R roleDescription() const {
        gchar* name = atspi_accessible_get_localized_role_name(a, nullptr);
        std::string out = name ? name : "";
        g_free(name);
        return R::ok(out);
    }

    R title() const {
        // Static text carries its words in AXValue, as labels do elsewhere.
        if (names.role == AX::StaticText) return R::fail(ax_error::noValue);
        auto read = self.nameOf(e);
        std::optional<std::string> name;
        if (read.succeeded()) name = std::move(*read.value);
        // A field without a name of its own is named by the label that says
        // it labels the field (a mnemonic label, a form's label for it).
        const bool unnamed = name ? name->empty() : read.code == ax_error::noValue;
        const bool mayBeBorrowed = name && !unnamed && namedByALabel(role) && self.toolkitOf(e).qt;
        const bool choice = name && namedByItsChoice(*name);
        if ((unnamed && namedByALabel(role)) || mayBeBorrowed || choice) {
            auto related = self.relationLabels(e);  // asked once
            const bool borrowed = mayBeBorrowed && std::find(related.holders.begin(), related.holders.end(),
                                                             *name) != related.holders.end();
            if (((unnamed || borrowed) && namedByALabel(role)) || choice) {
                if (!related.labels.empty()) return R::ok(related.labels);
                if (auto beside = self.labelBesideOf(e)) return R::ok(*beside);
            }
            if (borrowed) return R::fail(ax_error::noValue);
        }
        if (name) return R::ok(std::move(*name));
        return R::fail(read.code);
    }

    // Whether the name is the option a combo box shows (Qt's, Java's), not its label.
    bool namedByItsChoice(const std::string& name) const {
        const auto toolkit = self.toolkitOf(e);
        return role == ATSPI_ROLE_COMBO_BOX && !name.empty() && !has(ATSPI_STATE_EDITABLE) && (toolkit.qt || toolkit.java);
    }

    R expanded() const {
        States states(fetched, a);
        if (!states.has(ATSPI_STATE_EXPANDABLE)) return R::fail(ax_error::attributeUnsupported);
        return R::ok(states.has(ATSPI_STATE_EXPANDED));
    }

    R windowState() const {
        if (names.role != AX::Window) return R::fail(ax_error::attributeUnsupported);
        return R::ok(has(attribute == AX::Minimized ? ATSPI_STATE_ICONIFIED : ATSPI_STATE_ACTIVE));
    }

    R value() const {
        if (valueIsSecret(role)) return R::fail(ax_error::noValue);
        if (valueFromStates(role)) {
            States states(fetched, a);
            // A tab reads as the helper's tab buttons do: 1 for the one shown,
            // where the toolkit tells (GTK marks its tabs SELECTABLE; Qt 5
            // does not mark the current one).
            if (role == ATSPI_ROLE_PAGE_TAB) {
                if (!states.has(ATSPI_STATE_SELECTABLE)) return R::fail(ax_error::noValue);
                return R::ok(int64_t(states.has(ATSPI_STATE_SELECTED) ? 1 : 0));
            }
            if (states.has(ATSPI_STATE_INDETERMINATE)) return R::ok(int64_t(2));
            return R::ok(int64_t(states.has(ATSPI_STATE_CHECKED) || states.has(ATSPI_STATE_PRESSED) ? 1 : 0));
        }
        // What is typed into is shown exactly; other text as a person reads it:
        // without the characters that stand for embedded children (U+FFFC),
        // none when nothing is left or it only repeats the element's name.
        const bool typedInto = names.role == AX::TextField || names.role == AX::TextArea ||
                               names.role == AX::ComboBox || has(ATSPI_STATE_EDITABLE);
        auto shown = [&](const std::string& text) -> R {
            if (typedInto) return R::ok(text);
            auto readable = readableText(text);
            if (!readable) return R::fail(ax_error::noValue);
            if (names.role != AX::StaticText) {
                auto named = title();
                if (named.succeeded() && named.value->get<std::string>() && *named.value->get<std::string>() == *readable)
                    return R::fail(ax_error::noValue);
            }
            return R::ok(*readable);
        };
        if (role == ATSPI_ROLE_COMBO_BOX && !typedInto) {
            if (auto option = selectedOptionName(fetched, a)) return R::ok(*option);
            if (auto name = self.nameOf(e); name.succeeded() && namedByItsChoice(*name.value)) {
                auto named = title();
                auto* label = named.succeeded() ? named.value->get<std::string>() : nullptr;
                if (label && *label != *name.value) return R::ok(*name.value);
                return R::fail(ax_error::noValue);
            }
        }
        // What a range shows as text is what a person reads (a zoom box's
        // "21%" where its number is -2.25); its number where it shows none.
        const bool range = valueOfRange(role) && !valueIsFraction(role);
        if (const Fetched* known = fetched.lookup(a, FetchKind::values)) {
            if (range && known->text)
                if (auto readable = readableText(*known->text)) return R::ok(*readable);
            if (known->currentValue && !valueIsFraction(role)) return R::ok(*known->currentValue);
            if (known->currentValue && known->minimumValue && known->maximumValue)
                return R::ok(fractionOf(*known->currentValue, *known->minimumValue, *known->maximumValue));
            // GTK 4 reads "" for the whole text, and Java for a text it cannot
            // carry: ask again with the counted length.
            const auto toolkit = self.toolkitOf(e);
            if (known->text && (!known->text->empty() || !(toolkit.gtk4 || toolkit.java))) return shown(*known->text);
        }
        if (range && iface<AtspiText>(a, atspi_accessible_get_text_iface))
            if (auto text = textOf(self.client_, a); text.succeeded())
                if (auto readable = readableText(*text.value)) return R::ok(*readable);
        if (auto v = valueOfRange(role) ? iface<AtspiValue>(a, atspi_accessible_get_value_iface) : nullptr) {
            GError* error = nullptr;
            double current = atspi_value_get_current_value(v.get(), &error);
            if (error) return R::fail(self.client_.resultCode(error, e.bus));
            if (valueIsFraction(role))
                return R::ok(fractionOf(current, atspi_value_get_minimum_value(v.get(), nullptr),
                                        atspi_value_get_maximum_value(v.get(), nullptr)));
            return R::ok(current);
        }
        auto text = textOf(self.client_, a);
        if (text.succeeded()) return shown(*text.value);
        if (names.role == AX::StaticText) {  // a label without the text interface
            auto name = self.nameOf(e);
            if (!name.succeeded()) return R::fail(name.code);
            return R::ok(std::move(*name.value));
        }
        return R::fail(text.code);
    }

    // AXNumberOfCharacters, AXSelectedText and AXSelectedTextRange.
    R textSelection() const {
        auto read = textOf(self.client_, a);
        if (!read.succeeded()) return R::fail(read.code);
        const std::string& text = *read.value;
        if (attribute == AX::NumberOfCharacters) return R::ok(utf16Length(text));
        auto textIface = iface<AtspiText>(a, atspi_accessible_get_text_iface);
        GError* error = nullptr;
        int64_t start = 0, end = 0;
        int selections = atspi_text_get_n_selections(textIface.get(), &error);
        if (error) return R::fail(self.client_.resultCode(error, e.bus));
        if (selections > 0) {
            AtspiRange* range = atspi_text_get_selection(textIface.get(), 0, &error);
            if (error) return R::fail(self.client_.resultCode(error, e.bus));
            start = std::min(range->start_offset, range->end_offset);
            end = std::max(range->start_offset, range->end_offset);
            g_free(range);
        } else {
            start = end = atspi_text_get_caret_offset(textIface.get(), &error);
            if (error) return R::fail(self.client_.resultCode(error, e.bus));
        }
        const bool utf16 = self.countsUtf16(e);
        int64_t from = utf16 ? start : utf16Offset(text, start), to = utf16 ? end : utf16Offset(text, end);
        if (attribute == AX::SelectedTextRange) return R::ok(Range{from, to - from});
        if (valueIsSecret(role)) return R::fail(ax_error::noValue);
        gchar* selectedText = atspi_text_get_text(textIface.get(), int(start), int(end), &error);
        if (error) return R::fail(self.client_.resultCode(error, e.bus));
        std::string out = selectedText ? selectedText : "";
        g_free(selectedText);
        return R::ok(out);
    }

    // A read goes through every menu of a menu bar in turn, each item that
    // owns a submenu and then its menu level: their items are listed
    // together, and their states come in one exchange.
    void listMenusOfTheBar() const {
        auto bar = parentOf(a);
        if (!bar || roleOf(fetched, bar.get()) != ATSPI_ROLE_MENU_BAR) return;
        auto items = orNone(childrenOf(fetched, bar.get()));
        std::vector<AtspiAccessible*> menus;
        for (auto& item : items)
            if (roleOf(fetched, item.get()) == ATSPI_ROLE_MENU) menus.push_back(item.get());
        fetched.listTogether(menus, listedChildLimit);
    }

    R children() const {
        // An item that owns a submenu shows it as one AXMenu child, also
        // while it is empty: Gecko builds a submenu's items when it opens.
        if (role == ATSPI_ROLE_MENU && names.role != AX::Menu) {
            listMenusOfTheBar();
            GError* error = nullptr;
            if (!fetched.listedChildren(a)) atspi_accessible_get_child_count(a, &error);
            if (error) return R::fail(self.client_.resultCode(error, e.bus));
            return R::ok(Value(
                ValueList{elementValue(static_cast<AtspiAccessible*>(g_object_ref(a)), AtspiElement::Kind::menu)}));
        }
        if (context.topLevel && isWindowRole(role)) fetched.verifyChildren(a);
        auto list = childrenOf(fetched, a);
        if (!list.succeeded()) return R::fail(list.code);
        if ((role == ATSPI_ROLE_FILLER || role == ATSPI_ROLE_PANEL) && self.toolkitOf(e).gtk)
            inReadingOrder(*list.value, [&](AtspiAccessible* child) -> std::optional<Rect> {
                auto frame = self.extents(AtspiElement(static_cast<AtspiAccessible*>(g_object_ref(child)), AtspiElement::Kind::plain));
                return frame.succeeded() ? std::optional<Rect>(*frame.value) : std::nullopt;
            });
        for (auto& child : *list.value) self.noteHolder(child.get(), a);
        return R::ok(childList(std::move(*list.value)));
    }

    R parent() const {
        auto up = parentOf(a);
        if (!up) return R::fail(ax_error::noValue);
        if (roleOf(fetched, up.get()) == ATSPI_ROLE_MENU && roleNames(contextOf(fetched, up.get())).role != AX::Menu)
            return R::ok(elementValue(up.release(), AtspiElement::Kind::menu));
        return R::ok(elementValue(up.release()));
    }

    // AXWindows, AXMainWindow and AXFocusedWindow of an application.
    R windows() const {
        if (role != ATSPI_ROLE_APPLICATION) return R::fail(ax_error::attributeUnsupported);
        if (!fetched.verifyWindows(a)) return R::fail(ax_error::cannotComplete);
        auto children = childrenOf(self.client_, a);
        if (!children.succeeded()) return R::fail(children.code);
        std::vector<Owned> shown;
        for (auto& child : *children.value) {
            if (!isWindowRole(roleOf(fetched, child.get())) || isPhantomWindow(fetched, child.get())) continue;
            if (attribute != AX::Windows) {
                if (States(fetched, child.get()).has(ATSPI_STATE_ACTIVE)) return R::ok(elementValue(child.release()));
                continue;
            }
            shown.push_back(std::move(child));
        }
        if (attribute != AX::Windows) return R::fail(ax_error::noValue);
        if (auto pid = self.client_.processId(a)) self.frontToBack(shown, *pid);
        ValueList list;
        for (auto& window : shown) list.push_back(elementValue(window.release()));
        return R::ok(Value(std::move(list)));
    }

    // The element the application last said took the focus (or where the
    // last search found it), when it still says it has it (asked afresh) and
    // is no window: Firefox marks its window FOCUSED too, and the element
    // inside wins.
    Owned lastFocused() const {
        AtspiAccessible* focused = self.client_.lastFocused(e.bus);
        if (!focused || isWindowRole(roleOf(fetched, focused))) return nullptr;
        Owned held(static_cast<AtspiAccessible*>(g_object_ref(focused)));
        std::optional<uint64_t> states;
        exchange(self.client_, {{held.get(), &calls::states}},
                 [&](const BulkRequest&, DBusMessage* reply) { states = statesIn(reply); });
        if (!states || !((*states >> ATSPI_STATE_FOCUSED) & 1) || ((*states >> ATSPI_STATE_DEFUNCT) & 1)) return nullptr;
        return held;
    }

    R focusedElement() const {
        if (role == ATSPI_ROLE_APPLICATION)
            if (auto known = lastFocused()) return R::ok(elementValue(known.release()));
        std::vector<Owned> windows;
        if (role == ATSPI_ROLE_APPLICATION) {
            // Windows that cannot be listed hold no focus.
            windows = orNone(childrenOf(self.client_, a));
            activeFirst(fetched, windows);
        } else {
            windows.emplace_back(static_cast<AtspiAccessible*>(g_object_ref(a)));
        }
        // Firefox keeps FOCUSED on its window while a field inside has the
        // focus: the element inside wins.
        for (auto& window : windows) {
            if (auto found = focusedIn(fetched, window.get(), self.toolkitOf(e).web, self.toolkitOf(e).gtk4); found && found.get() != window.get()) {
                if (role == ATSPI_ROLE_APPLICATION) self.client_.noteFocused(e.bus, found.get());
                return R::ok(elementValue(found.release()));
            }
            if (States(fetched, window.get()).has(ATSPI_STATE_FOCUSED)) return R::ok(elementValue(window.release()));
        }
        return R::fail(ax_error::noValue);
    }

    R menuBar() const {
        auto isBar = [this](AtspiAccessible* x) { return roleOf(fetched, x) == ATSPI_ROLE_MENU_BAR; };
        if (role == ATSPI_ROLE_APPLICATION) {
            // Windows that cannot be listed hold no menu bar.
            auto windows = orNone(childrenOf(self.client_, a));
            activeFirst(fetched, windows);
            for (auto& window : windows)
                if (auto bar = findDescendant(fetched, window.get(), isBar, 8, self.toolkitOf(e).gtk4))
                    return R::ok(elementValue(bar.release()));
        } else if (auto bar = findDescendant(fetched, a, isBar, 8, self.toolkitOf(e).gtk4)) {
            return R::ok(elementValue(bar.release()));
        }
        return R::fail(ax_error::noValue);
    }

    R scrollBar() const {
        if (role != ATSPI_ROLE_SCROLL_PANE) return R::fail(ax_error::attributeUnsupported);
        auto wanted = attribute == AX::VerticalScrollBar ? ATSPI_STATE_VERTICAL : ATSPI_STATE_HORIZONTAL;
        // Children that cannot be listed hold no scroll bar.
        for (auto& child : orNone(childrenOf(self.client_, a)))
            if (roleOf(fetched, child.get()) == ATSPI_ROLE_SCROLL_BAR && States(fetched, child.get()).has(wanted))
                return R::ok(elementValue(child.release()));
        return R::fail(ax_error::noValue);
    }

    // AXMenuItemCmdChar and AXMenuItemCmdModifiers, from the key binding.
    R shortcut() const {
        auto bindings = actionsOf(self.client_, a, true);
        if (!bindings.succeeded()) return R::fail(bindings.code);
        for (const auto& binding : *bindings.value) {
            if (auto parsed = parseKeyBinding(binding)) {
                if (attribute == AX::MenuItemCmdChar) return R::ok(parsed->character);
                return R::ok(parsed->modifiers);
            }
        }
        return R::fail(ax_error::noValue);
    }

    R markChar() const {
        if ((role == ATSPI_ROLE_CHECK_MENU_ITEM || role == ATSPI_ROLE_RADIO_MENU_ITEM) && has(ATSPI_STATE_CHECKED))
            return R::ok("\u2713");
        return R::fail(ax_error::noValue);
    }

    // The synthesized menu level between a GTK 3 item and its submenu's entries.
    R readMenuLevel() const {
        if (attribute == AX::Role) return R::ok(AX::Menu);
        if (attribute == AX::Parent) return R::ok(elementValue(static_cast<AtspiAccessible*>(g_object_ref(a))));
        if (attribute == AX::Enabled) return R::ok(true);
        // A closed submenu: none of its items is showing. Items that cannot
        // be listed tell nothing either way.
        if (attribute == AX::Hidden || attribute == AX::Children || attribute == AX::VisibleChildren) {
            listMenusOfTheBar();
            auto list = childrenOf(fetched, a);
            if (!list.succeeded()) return R::fail(list.code);
            if (attribute != AX::Hidden) return R::ok(childList(std::move(*list.value)));
            for (auto& child : *list.value)
                if (States(fetched, child.get()).has(ATSPI_STATE_SHOWING)) return R::ok(false);
            return R::ok(true);
        }
        return R::fail(ax_error::attributeUnsupported);
    }
};

const AttributeRead::Entry* AttributeRead::find(std::string_view attribute) {
    using A = AttributeRead;
    static const std::unordered_map<std::string_view, Entry> table = {
        {AX::Enabled, {&A::enabled, false}},
        {AX::Focused, {&A::focused, false}},
        {AX::Hidden, {&A::hidden, false}},
        {AX::Selected, {&A::selected, false}},
        {AX::ElementBusy, {&A::busy, false}},
        {AX::WebAccessibilityNotice, {&A::webAccessibilityNotice, false}},
        {AX::Description, {&A::description, false}},
        {AX::Help, {&A::unsupported, false}},
        {AX::Position, {&A::frame, false}},
        {AX::Size, {&A::frame, false}},
        {AX::Frame, {&A::frame, false}},
        {AX::Role, {&A::roleName, true}},
        {AX::Subrole, {&A::subrole, true}},
        {AX::RoleDescription, {&A::roleDescription, true}},
        {AX::Title, {&A::title, true}},
        {AX::Expanded, {&A::expanded, true}},
        {AX::Minimized, {&A::windowState, true}},
        {AX::Main, {&A::windowState, true}},
        {AX::Value, {&A::value, true}},
        {AX::NumberOfCharacters, {&A::textSelection, true}},
        {AX::SelectedText, {&A::textSelection, true}},
        {AX::SelectedTextRange, {&A::textSelection, true}},
        {AX::Children, {&A::children, true}},
        {AX::VisibleChildren, {&A::children, true}},
        {AX::Parent, {&A::parent, true}},
        {AX::Windows, {&A::windows, true}},
        {AX::MainWindow, {&A::windows, true}},
        {AX::FocusedWindow, {&A::windows, true}},
        {AX::FocusedUIElement, {&A::focusedElement, true}},
        {AX::MenuBar, {&A::menuBar, true}},
        {AX::VerticalScrollBar, {&A::scrollBar, true}},
        {AX::HorizontalScrollBar, {&A::scrollBar, true}},
        {AX::MenuItemCmdChar, {&A::shortcut, true}},
        {AX::MenuItemCmdModifiers, {&A::shortcut, true}},
        {AX::MenuItemMarkChar, {&A::markChar, true}},
    };
    auto found = table.find(attribute);
    return found == table.end() ? nullptr : &found->second;
}

AXResult<Value> AtspiAccessibility::read(const AtspiElement& e, std::string_view attribute) {
    AttributeRead query{*this, e, e.object.get(), attribute, readAhead_};
    if (e.kind == AtspiElement::Kind::menu) return query.readMenuLevel();
    const AttributeRead::Entry* entry = AttributeRead::find(attribute);
    if (entry && !entry->needsRole) return (query.*entry->handler)();
    query.context = contextOf(readAhead_, query.a);
    query.role = AtspiRole(query.context.role);
    // An element whose role cannot be read has gone, whatever was asked.
    if (query.role == ATSPI_ROLE_INVALID) return R::fail(ax_error::invalidUIElement);
    if (!entry) return R::fail(ax_error::attributeUnsupported);
    query.names = roleNames(query.context);
    return (query.*entry->handler)();
}

}  // namespace brivane::platform::linux_backend
