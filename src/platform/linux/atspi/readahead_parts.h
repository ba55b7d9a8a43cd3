// What the read-ahead's files share: how elements are keyed and told apart.
#pragma once

#include <atspi/atspi.h>

#include <cstdint>
#include <string>

#include "platform/linux/atspi/bulk_calls.h"
#include "platform/linux/atspi/fetched_values.h"

namespace brivane::platform::linux_backend::readahead {

constexpr int listLimit = 64;  // items of a fetched list

// An element's key: its bus name and object path.
std::string keyOf(AtspiAccessible* a);

// Whether libatspi says the element has the interface.
template <class Iface> bool has(AtspiAccessible* a, Iface* (*get)(AtspiAccessible*)) {
    Iface* iface = get(a);
    if (iface) g_object_unref(iface);
    return iface != nullptr;
}

// The desktop is the registry's root, and an application the root object of
// its own connection: told by name, without asking the role of an element
// libatspi knows only as a parent.
bool isDesktop(AtspiAccessible* a);
bool isApplication(AtspiAccessible* a);

// The application's child that holds `a` (a window), or null.
OwnedAccessible topLevelOf(AtspiAccessible* a);

// The row of fetchedValues() that asks `call`.
const FetchedValue* rowOf(const Call* call);

// Whether states say an element is shown: a menu only while open.
bool visibleState(uint64_t states, int role);

}  // namespace brivane::platform::linux_backend::readahead
