/*
 * Builds the keys that the read-ahead's maps share, finds an element's window by climbing its
 * parents, and assembles lists whose items arrive in separate replies. A list passes through
 * expect with its count, then through take once per item, under the same key and row. Its field in
 * the fetched values is set only once the last expected item is in.
 */
#include "platform/linux/atspi/readahead_parts.h"

#include <algorithm>
#include <string_view>

namespace brivane::platform::linux_backend::readahead {

std::string keyOf(AtspiAccessible* a) {
    auto* o = objectOf(a);
    std::string key = o->app && o->app->bus_name ? o->app->bus_name : "";
    key += '\n';
    if (o->path) key += o->path;
    return key;
}

bool isDesktop(AtspiAccessible* a) {
    auto* o = objectOf(a);
    return o->app && o->app->bus_name && std::string_view(o->app->bus_name) == "org.a11y.atspi.Registry";
}

bool isApplication(AtspiAccessible* a) {
    auto* o = objectOf(a);
    return o->path && std::string_view(o->path) == "/org/a11y/atspi/accessible/root" && !isDesktop(a);
}

// An application passed in gives null, since the climb looks for an application strictly above the
// node. The depth limit ends the climb if parents form a loop.
OwnedAccessible topLevelOf(AtspiAccessible* a) {
    OwnedAccessible node(static_cast<AtspiAccessible*>(g_object_ref(a)));
    for (int depth = 0; depth < maxTreeDepth; ++depth) {
        OwnedAccessible parent(atspi_accessible_get_parent(node.get(), nullptr));
        if (!parent) return nullptr;
        if (isApplication(parent.get())) return node;
        node = std::move(parent);
    }
    return nullptr;
}

const FetchedValue* rowOf(const Call* call) {
    // Rows match by the address of their call, so a copied Call finds nothing.
    for (const FetchedValue& row : fetchedValues())
        if (&row.call == call) return &row;
    return nullptr;
}

const FetchedValue* itemRowOf(const Call* call) {
    for (const FetchedValue& row : fetchedValues())
        if (row.list && &row.each == call) return &row;
    return nullptr;
}

int ListItems::expect(const std::string& key, const FetchedValue& row, std::optional<int> count, Fetched& into) {
    if (!count) return 0;
    // An empty list means there are no items; an unset one means the count failed.
    if (*count <= 0) (into.*row.list).emplace();
    const int wanted = std::clamp(*count, 0, listLimit);
    lists_[{key, &row}] = Items{wanted, {}};
    return wanted;
}

void ListItems::take(const std::string& key, const FetchedValue& row, int index, DBusMessage* reply, Fetched& into) {
    auto it = lists_.find({key, &row});
    if (it == lists_.end()) return;  // the count did not come: the list is asked when read
    auto item = stringIn(reply);
    Items& list = it->second;
    // A failed item leaves a gap that refuses all later ones: if item 1 of 3 fails, one has
    // arrived, so index 2 does not match and the list stays unset.
    if (!item || int(list.arrived.size()) != index || index >= list.expected) return;
    list.arrived.push_back(std::move(*item));
    if (int(list.arrived.size()) == list.expected) into.*(row.list) = std::move(list.arrived);
}

bool visibleState(uint64_t states, int role) {
    auto has = [&](AtspiStateType s) { return (states >> s) & 1; };
    if (!has(ATSPI_STATE_VISIBLE)) return false;
    // A menu that is not open holds items that are not shown.
    return !(role == ATSPI_ROLE_MENU || role == ATSPI_ROLE_POPUP_MENU) || has(ATSPI_STATE_SHOWING);
}

}  // namespace brivane::platform::linux_backend::readahead
