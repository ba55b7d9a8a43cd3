// What the read-ahead's files share: how elements are keyed and told apart.
#pragma once

#include <atspi/atspi.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// The row of fetchedValues() that asks `call`; the list row whose items `call` asks.
const FetchedValue* rowOf(const Call* call);
const FetchedValue* itemRowOf(const Call* call);

// The items of fetched lists (an element's action names), which arrive in
// order: an element gets its list only when every item came.
class ListItems {
public:
    // A list's count arrived for the element keyed `key`: how many items to
    // ask (indices from 0), at most listLimit. A list of none is set at once.
    int expect(const std::string& key, const FetchedValue& row, std::optional<int> count, Fetched& into);
    // An item's reply arrived.
    void take(const std::string& key, const FetchedValue& row, int index, DBusMessage* reply, Fetched& into);

private:
    struct Items {
        int expected = 0;
        std::vector<std::string> arrived;
    };
    std::map<std::pair<std::string, const FetchedValue*>, Items> lists_;
};

// Whether states say an element is shown: a menu only while open.
bool visibleState(uint64_t states, int role);

}  // namespace brivane::platform::linux_backend::readahead
