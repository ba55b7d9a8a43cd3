#include "platform/linux/atspi/cache_repair.h"

#include <atspi/atspi.h>
#include <dbus/dbus.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace brivane::platform::linux_backend {

bool knownHidden(AtspiAccessible* a) {
    return (a->cached_properties & ATSPI_CACHE_STATES) && a->states &&
           !atspi_state_set_contains(a->states, ATSPI_STATE_VISIBLE);
}

std::vector<OwnedAccessible> cachedTree(AtspiAccessible* root, size_t limit, HiddenParts hidden) {
    std::vector<OwnedAccessible> out;
    std::vector<AtspiAccessible*> stack{root};
    while (!stack.empty() && out.size() < limit) {
        AtspiAccessible* node = stack.back();
        stack.pop_back();
        const bool hiddenRoot = hidden != HiddenParts::included && node != root && knownHidden(node);
        if (hiddenRoot && hidden == HiddenParts::leftOut) continue;
        out.emplace_back(static_cast<AtspiAccessible*>(g_object_ref(node)));
        if (hiddenRoot || !(node->cached_properties & ATSPI_CACHE_CHILDREN) || !node->children) continue;
        // Last child first on the stack, so the walk goes in reading order.
        for (guint i = node->children->len; i-- > 0;) {
            auto* child = static_cast<AtspiAccessible*>(g_ptr_array_index(node->children, i));
            if (child) stack.push_back(child);
        }
    }
    return out;
}

namespace {

// Roles whose elements hold others, or may come to: an empty box or grid
// counts, since children may be added to it later.
bool isContainer(AtspiAccessible* a) {
    if (a->children && a->children->len > 0) return true;
    switch (a->role) {
        case ATSPI_ROLE_FILLER: case ATSPI_ROLE_PANEL: case ATSPI_ROLE_SCROLL_PANE: case ATSPI_ROLE_VIEWPORT:
        case ATSPI_ROLE_LIST: case ATSPI_ROLE_LIST_BOX: case ATSPI_ROLE_TABLE: case ATSPI_ROLE_TREE:
        case ATSPI_ROLE_TREE_TABLE: case ATSPI_ROLE_PAGE_TAB: case ATSPI_ROLE_PAGE_TAB_LIST: case ATSPI_ROLE_TOOL_BAR:
        case ATSPI_ROLE_MENU_BAR: case ATSPI_ROLE_MENU: case ATSPI_ROLE_POPUP_MENU: case ATSPI_ROLE_SPLIT_PANE:
        case ATSPI_ROLE_GROUPING: case ATSPI_ROLE_SECTION: case ATSPI_ROLE_FORM: case ATSPI_ROLE_FRAME:
        case ATSPI_ROLE_DIALOG: case ATSPI_ROLE_WINDOW: case ATSPI_ROLE_LAYERED_PANE: case ATSPI_ROLE_ROOT_PANE:
        case ATSPI_ROLE_INTERNAL_FRAME: case ATSPI_ROLE_STATUS_BAR: case ATSPI_ROLE_EMBEDDED:
        case ATSPI_ROLE_DOCUMENT_FRAME: case ATSPI_ROLE_DOCUMENT_WEB: case ATSPI_ROLE_HEADER: case ATSPI_ROLE_FOOTER:
        case ATSPI_ROLE_LANDMARK: case ATSPI_ROLE_OPTION_PANE: case ATSPI_ROLE_INFO_BAR:
            return true;
        default: return false;
    }
}
// How a GetChildren reply compares with the children libatspi holds for
// the parent. A toolkit may replace children one for one without a word, or
// announce one at another place than where it lists it (libatspi held GTK
// 3's title bar last among a window's children, where GTK lists it first):
// the count alone tells neither.
enum class Listed { same, reordered, changed };

Listed compareChildren(AtspiAccessible* parent, DBusMessage* reply) {
    DBusMessageIter it, item, field;
    if (!firstArgument(reply, it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY) return Listed::same;
    std::vector<std::string> paths;
    dbus_message_iter_recurse(&it, &item);
    for (; dbus_message_iter_get_arg_type(&item) == DBUS_TYPE_STRUCT; dbus_message_iter_next(&item)) {
        dbus_message_iter_recurse(&item, &field);
        dbus_message_iter_next(&field);  // the bus name
        const char* path = nullptr;
        if (dbus_message_iter_get_arg_type(&field) == DBUS_TYPE_OBJECT_PATH) dbus_message_iter_get_basic(&field, &path);
        paths.emplace_back(path ? path : "");
    }
    const guint held = parent->children ? parent->children->len : 0;
    if (paths.size() != held) return Listed::changed;
    std::vector<std::string> own;
    for (guint i = 0; i < held; ++i) {
        auto* child = static_cast<AtspiAccessible*>(g_ptr_array_index(parent->children, i));
        own.emplace_back(child && objectOf(child)->path ? objectOf(child)->path : "");
    }
    if (own == paths) return Listed::same;
    auto sortedOwn = own, sortedPaths = paths;
    std::sort(sortedOwn.begin(), sortedOwn.end());
    std::sort(sortedPaths.begin(), sortedPaths.end());
    if (sortedOwn != sortedPaths) return Listed::changed;
    // The same children in another order: put libatspi's list in the
    // application's, keeping everything it holds below.
    std::vector<gpointer> ordered;
    std::vector<bool> taken(held, false);
    for (const auto& path : paths)
        for (guint i = 0; i < held; ++i)
            if (!taken[i] && own[i] == path) {
                taken[i] = true;
                ordered.push_back(g_ptr_array_index(parent->children, i));
                break;
            }
    for (guint i = 0; i < held; ++i) g_ptr_array_index(parent->children, i) = ordered[i];
    return Listed::reordered;
}

// Whether a container's list is compared rather than its count: the
// window's own list, a document's parent's, and that of every container of
// few children that is no list, table or tree (GTK reuses an object for
// another place in the tree: libatspi held a title bar's button box where
// the page below now is, and a helper started then read 5 elements of 109).
// A part that holds a list or a table is compared by its count: dropping it
// from the cache has every cell it holds asked again.
bool comparesList(AtspiAccessible* window, AtspiAccessible* a) {
    constexpr guint limit = 64;
    if (a == window) return true;
    if (!a->children) return false;
    // A page that replaced another under the same parent keeps the count.
    for (guint i = 0; i < a->children->len; ++i) {
        auto* child = static_cast<AtspiAccessible*>(g_ptr_array_index(a->children, i));
        if (child && (child->cached_properties & ATSPI_CACHE_ROLE) &&
            (child->role == ATSPI_ROLE_DOCUMENT_WEB || child->role == ATSPI_ROLE_DOCUMENT_FRAME))
            return true;
    }
    if (a->children->len > limit) return false;
    switch (a->role) {
        case ATSPI_ROLE_LIST: case ATSPI_ROLE_LIST_BOX: case ATSPI_ROLE_TABLE: case ATSPI_ROLE_TREE:
        case ATSPI_ROLE_TREE_TABLE: case ATSPI_ROLE_SCROLL_PANE: case ATSPI_ROLE_VIEWPORT:
            return false;
        default: break;
    }
    if ((a->cached_properties & ATSPI_CACHE_STATES) && a->states &&
        atspi_state_set_contains(a->states, ATSPI_STATE_MANAGES_DESCENDANTS))
        return false;
    for (guint i = 0; i < a->children->len; ++i) {
        auto* child = static_cast<AtspiAccessible*>(g_ptr_array_index(a->children, i));
        if (!child || !(child->cached_properties & ATSPI_CACHE_ROLE)) continue;
        switch (child->role) {
            case ATSPI_ROLE_LIST: case ATSPI_ROLE_LIST_BOX: case ATSPI_ROLE_TABLE: case ATSPI_ROLE_TREE:
            case ATSPI_ROLE_TREE_TABLE: case ATSPI_ROLE_SCROLL_PANE:
                return false;
            default: break;
        }
    }
    return true;
}

}  // namespace

void repairChildren(AtspiClient& client, AtspiAccessible* window, size_t limit) {
    auto members = cachedTree(window, limit, HiddenParts::leftOut);
    std::vector<BulkRequest> counts, lists;
    for (auto& m : members) {
        if (!(m->cached_properties & ATSPI_CACHE_CHILDREN) || !isContainer(m.get())) continue;
        if (comparesList(window, m.get())) lists.push_back({m.get(), &calls::children});
        else counts.push_back({m.get(), &calls::childCount});
    }
    std::vector<AtspiAccessible*> changed;
    exchange(client, counts, [&](const BulkRequest& r, DBusMessage* reply) {
        auto count = intIn(reply);
        if (!count) return;
        if (!r.element->children || *count != int(r.element->children->len)) changed.push_back(r.element);
    });
    exchange(client, lists, [&](const BulkRequest& r, DBusMessage* reply) {
        if (compareChildren(r.element, reply) == Listed::changed) changed.push_back(r.element);
    });
    for (AtspiAccessible* a : changed) atspi_accessible_clear_cache(a);
}

void repairWindowList(AtspiClient& client, AtspiAccessible* application) {
    bool stale = false;
    const char* own = objectOf(application)->path;
    for (guint i = 0; application->children && i < application->children->len && !stale; ++i) {
        auto* child = static_cast<AtspiAccessible*>(g_ptr_array_index(application->children, i));
        stale = !child || !objectOf(child)->path || (own && std::strcmp(objectOf(child)->path, own) == 0);
    }
    if (!stale)
        exchange(client, {{application, &calls::childCount}}, [&](const BulkRequest&, DBusMessage* reply) {
            auto count = intIn(reply);
            if (!count) return;
            stale = !application->children || *count != int(application->children->len);
        });
    // Only the list: the windows' own trees stay cached.
    if (stale) application->cached_properties &= ~ATSPI_CACHE_CHILDREN;
}

}  // namespace brivane::platform::linux_backend
