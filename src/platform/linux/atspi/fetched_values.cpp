#include "platform/linux/atspi/fetched_values.h"

#include <atspi/atspi.h>

#include "platform/linux/atspi/vocabulary.h"

namespace brivane::platform::linux_backend {

namespace {

bool always(const Candidate&) { return true; }
// Of what libatspi holds, states and names can change without an event that
// would update them; roles and interfaces do not.
bool uncached(const Candidate& c) { return !c.cached; }
// The count of children that libatspi does not hold (a closed menu's items):
// a read lists them by it.
bool countUnknown(const Candidate& c) { return !c.cached || !c.holdsChildren; }
// In a narrow group (a chain of single children, as in Chromium's
// suggestions) the read goes on into every element, so each one's children
// are listed in the same exchange. In a wide one the read may stop at any
// element (hidden, or outside the window), and a list or table listed for
// nothing can cost the application dearly.
bool childrenWanted(const Candidate& c) { return !c.cached && c.narrowGroup && !c.holdsChildren; }

bool has(const Candidate& c, const char* interface) { return c.interfaces & interfaceBit(interface); }
ValueSource source(const Candidate& c) {
    return valueSource(c.role, has(c, "org.a11y.atspi.Value"), has(c, "org.a11y.atspi.Text"));
}

// A scroll bar's value is where it stands in its range.
bool fraction(const Candidate& c) { return source(c) == ValueSource::fraction; }

// GTK 4's frames are asked relative to the window (see askExtentsInWindow).
int coordinates(const Candidate& c) { return c.inWindow ? 1 : 0; }

const FetchedValue table[] = {
    {FetchKind::identity, calls::role, uncached,
     [](DBusMessage* m, Decoded& d) { if (auto v = unsignedIn(m)) d.values.role = int(*v); }},
    {FetchKind::identity, calls::states, always,
     [](DBusMessage* m, Decoded& d) { if (auto v = statesIn(m)) d.values.states = v; }},
    {FetchKind::identity, calls::name, always, [](DBusMessage* m, Decoded& d) { d.values.name = stringIn(m); }},
    {FetchKind::identity, calls::description, uncached,
     [](DBusMessage* m, Decoded& d) { d.values.description = stringIn(m); }},
    {FetchKind::identity, calls::interfaces, uncached,
     [](DBusMessage* m, Decoded& d) { if (auto v = interfacesIn(m)) d.values.interfaces = v; }},
    {FetchKind::identity, calls::childCount, countUnknown,
     [](DBusMessage* m, Decoded& d) { d.values.childCount = intIn(m); }},
    {FetchKind::identity, calls::children, childrenWanted,
     [](DBusMessage* m, Decoded& d) { d.children = childrenIn(m); }},

    {FetchKind::extents, calls::extents, [](const Candidate& c) { return has(c, "org.a11y.atspi.Component"); },
     [](DBusMessage* m, Decoded& d) { if (auto v = extentsIn(m)) d.values.extents = v; }, coordinates},

    {FetchKind::values, calls::currentValue,
     [](const Candidate& c) {
         auto from = source(c);
         return from == ValueSource::currentValue || from == ValueSource::shownTextOrNumber || fraction(c);
     },
     [](DBusMessage* m, Decoded& d) { if (auto v = doubleIn(m)) d.values.currentValue = v; }},
    {FetchKind::values, calls::minimumValue,
     fraction,
     [](DBusMessage* m, Decoded& d) { if (auto v = doubleIn(m)) d.values.minimumValue = v; }},
    {FetchKind::values, calls::maximumValue,
     fraction,
     [](DBusMessage* m, Decoded& d) { if (auto v = doubleIn(m)) d.values.maximumValue = v; }},
    {FetchKind::values, calls::relations, [](const Candidate& c) { return namedByALabel(c.role); },
     [](DBusMessage* m, Decoded& d) { d.values.labelledBy = relationTargetsIn(m, ATSPI_RELATION_LABELLED_BY, mostLabels); }},
    {FetchKind::values, calls::selectedChild,
     [](const Candidate& c) { return c.role == ATSPI_ROLE_COMBO_BOX && has(c, "org.a11y.atspi.Selection"); },
     [](DBusMessage* m, Decoded& d) { d.values.selectedChild = accessibleIn(m); }},
    {FetchKind::values, calls::text,
     [](const Candidate& c) {
         auto from = source(c);
         return (from == ValueSource::text || from == ValueSource::shownTextOrNumber) && !textMadeLater(c.role);
     },
     [](DBusMessage* m, Decoded& d) {
         if (auto text = stringIn(m)) d.values.text = withoutSurrogatePadding(std::move(*text));
     }},

    {FetchKind::actions, calls::actionCount, [](const Candidate& c) { return has(c, "org.a11y.atspi.Action"); },
     nullptr, nullptr, calls::actionName, &Fetched::actionNames},
};

}  // namespace

std::span<const FetchedValue> fetchedValues() { return table; }

}  // namespace brivane::platform::linux_backend
