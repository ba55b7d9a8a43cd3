#include "platform/linux/atspi/visible_children.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace brivane::platform::linux_backend {

namespace {

// A container that manages its descendants and has no more children than
// this is listed whole: building a few hundred is cheap, and its rows then
// read the same whether scrolled into view or not.
constexpr int smallManagedCount = 256;
// Points tried from each corner towards the middle before giving up.
constexpr int probeSteps = 8;
constexpr int climbLimit = 16;

struct Box {
    int x, y, width, height;
};

std::optional<Box> screenBox(AtspiComponent* component) {
    GError* error = nullptr;
    AtspiRect* r = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, &error);
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    Box box{r->x, r->y, r->width, r->height};
    g_free(r);
    // GTK 3 places what is scrolled out of view at the smallest integer.
    if (box.width <= 0 || box.height <= 0 || box.x == G_MININT || box.y == G_MININT) return std::nullopt;
    return box;
}

bool same(AtspiAccessible* a, AtspiAccessible* b) {
    auto *x = objectOf(a), *y = objectOf(b);
    return a == b || (x->path && y->path && x->app == y->app && std::strcmp(x->path, y->path) == 0);
}

// The child of `container` under a screen point (the element hit, or the
// ancestor of it that is a child of the container), or null.
OwnedAccessible childAt(AtspiAccessible* container, AtspiComponent* component, int x, int y) {
    GError* error = nullptr;
    OwnedAccessible hit(atspi_component_get_accessible_at_point(component, x, y, ATSPI_COORD_TYPE_SCREEN, &error));
    if (error) {
        g_error_free(error);
        return nullptr;
    }
    for (int i = 0; hit && i < climbLimit && !same(hit.get(), container); ++i) {
        OwnedAccessible parent(atspi_accessible_get_parent(hit.get(), nullptr));
        if (parent && same(parent.get(), container)) return hit;
        hit = std::move(parent);
    }
    return nullptr;
}

struct Probe {
    OwnedAccessible child;
    int index = -1, row = -1, column = -1;
};

// The first child found from one corner of the box towards its middle that
// the table (if any) places in a row: a table's column headers are in none.
Probe probe(AtspiAccessible* container, AtspiComponent* component, AtspiTable* table, const Box& box, bool fromEnd) {
    for (int k = 0; k < probeSteps; ++k) {
        int dx = k * box.width / (2 * probeSteps), dy = k * box.height / (2 * probeSteps);
        int x = fromEnd ? box.x + box.width - 3 - dx : box.x + 2 + dx;
        int y = fromEnd ? box.y + box.height - 3 - dy : box.y + 2 + dy;
        Probe p;
        p.child = childAt(container, component, x, y);
        if (!p.child) continue;
        p.index = atspi_accessible_get_index_in_parent(p.child.get(), nullptr);
        if (p.index < 0) continue;
        if (!table) return p;
        p.row = atspi_table_get_row_at_index(table, p.index, nullptr);
        p.column = atspi_table_get_column_at_index(table, p.index, nullptr);
        if (p.row >= 0 && p.column >= 0) return p;
    }
    return {};
}

// How many children of the first one's size fit across and down the box.
std::pair<int, int> fitting(const OwnedAccessible& first, const Box& box) {
    std::optional<Box> size;
    if (auto* c = atspi_accessible_get_component_iface(first.get())) {
        size = screenBox(c);
        g_object_unref(c);
    }
    if (!size) return {1, 1};
    return {std::max(1, box.width / size->width + 1), std::max(1, box.height / size->height + 1)};
}

// Whether an element still covers a screen point (its container scrolled
// when it does not).
bool covers(AtspiAccessible* element, int x, int y) {
    std::unique_ptr<AtspiComponent, GObjectDeleter> c(atspi_accessible_get_component_iface(element));
    if (!c) return false;
    auto box = screenBox(c.get());
    return box && x >= box->x && x < box->x + box->width && y >= box->y && y < box->y + box->height;
}

// The headers of the columns shown, which name what each cell of a row
// holds (the cells are found by what is on screen, and the headers lie in no
// row). A table without a header for its first shown column (a spreadsheet)
// costs one question.
std::vector<OwnedAccessible> columnHeaders(AtspiTable* table, int column, int width) {
    constexpr int mostHeaders = 64;
    std::vector<OwnedAccessible> headers;
    for (int c = column; c < column + std::min(width, mostHeaders); ++c) {
        GError* error = nullptr;
        OwnedAccessible header(atspi_table_get_column_header(table, c, &error));
        if (error) g_error_free(error);
        if (!header) {
            if (c == column) break;
            continue;
        }
        headers.push_back(std::move(header));
    }
    return headers;
}

constexpr size_t containerLimit = 64;
constexpr size_t partLimit = 20000;

}  // namespace

bool readsVisiblePart(uint64_t states, int childCount) {
    bool managed = (states >> ATSPI_STATE_MANAGES_DESCENDANTS) & 1;
    return (managed && childCount > smallManagedCount) || childCount > listedChildLimit;
}

std::optional<bool> readsVisible(AtspiClient& client, AtspiAccessible* a, const Fetched* known, Fetched* asked) {
    std::optional<uint64_t> states = known ? known->states : std::nullopt;
    std::optional<int> count = known ? known->childCount : std::nullopt;
    if (!states && (a->cached_properties & ATSPI_CACHE_STATES) && a->states)
        states = atspi_state_set_contains(a->states, ATSPI_STATE_MANAGES_DESCENDANTS)
                     ? uint64_t(1) << ATSPI_STATE_MANAGES_DESCENDANTS
                     : 0;
    if (states && !count && !((*states >> ATSPI_STATE_MANAGES_DESCENDANTS) & 1)) return false;
    if (!states || !count) {
        std::vector<BulkRequest> asks;
        if (!states) asks.push_back({a, &calls::states});
        if (!count) asks.push_back({a, &calls::childCount});
        exchange(client, asks, [&](const BulkRequest& r, DBusMessage* reply) {
            if (r.call == &calls::childCount) {
                count = intIn(reply);
                if (asked) asked->childCount = count;
            } else {
                states = statesIn(reply);
                if (asked) asked->states = states;
            }
        });
    }
    if (!states || !count) return std::nullopt;
    return readsVisiblePart(*states, *count);
}

std::optional<std::vector<OwnedAccessible>> VisibleParts::childrenOf(AtspiAccessible* container) {
    std::unique_ptr<AtspiComponent, GObjectDeleter> component(atspi_accessible_get_component_iface(container));
    if (!component) return std::vector<OwnedAccessible>{};
    auto box = screenBox(component.get());
    if (!box) return std::vector<OwnedAccessible>{};
    std::unique_ptr<AtspiTable, GObjectDeleter> table(atspi_accessible_get_table_iface(container));

    auto* o = objectOf(container);
    std::string name = std::string(o->app && o->app->bus_name ? o->app->bus_name : "") + '\n' + (o->path ? o->path : "");
    if (containers_.size() >= containerLimit && !containers_.count(name)) containers_.clear();
    Container& held = containers_[name];
    if (held.parts.size() > partLimit) held = Container{};
    auto keyOf = [&](const Probe& p) { return table ? (int64_t(p.row) << 32) | uint32_t(p.column) : int64_t(p.index); };
    auto keep = [&](Probe& p, Corner& corner) {
        corner.key = keyOf(p);
        corner.object.reset(static_cast<AtspiAccessible*>(g_object_ref(p.child.get())));
        held.parts[corner.key] = std::move(p.child);
    };

    // The corners: what covered them at the last read, unless it scrolled.
    if (!held.first.object || !covers(held.first.object.get(), box->x + 2, box->y + 2)) {
        held.first = {};
        Probe first = probe(container, component.get(), table.get(), *box, false);
        if (!first.child) return std::vector<OwnedAccessible>{};
        keep(first, held.first);
    }
    if (!held.last.object || !covers(held.last.object.get(), box->x + box->width - 3, box->y + box->height - 3)) {
        held.last = {};
        Probe last = probe(container, component.get(), table.get(), *box, true);
        if (last.child) keep(last, held.last);
    }
    auto [across, down] = fitting(held.first.object, *box);

    std::vector<int64_t> keys;
    std::vector<OwnedAccessible> headers;
    if (table) {
        int row = int(held.first.key >> 32), column = int(held.first.key & 0xffffffff);
        int rows = atspi_table_get_n_rows(table.get(), nullptr), columns = atspi_table_get_n_columns(table.get(), nullptr);
        int lastRow = held.last.object ? int(held.last.key >> 32) : row + down - 1;
        int lastColumn = held.last.object ? int(held.last.key & 0xffffffff) : column + across - 1;
        lastRow = std::clamp(lastRow, row, std::max(row, rows - 1));
        lastColumn = std::clamp(lastColumn, column, std::max(column, columns - 1));
        int width = std::min(lastColumn - column + 1, listedChildLimit);
        int height = std::min(lastRow - row + 1, std::max(1, listedChildLimit / width));
        for (int r = row; r < row + height; ++r)
            for (int c = column; c < column + width; ++c) keys.push_back((int64_t(r) << 32) | uint32_t(c));
        headers = columnHeaders(table.get(), column, width);
    } else {
        int count = atspi_accessible_get_child_count(container, nullptr);
        int64_t end = held.last.object ? held.last.key : held.first.key + int64_t(across) * down - 1;
        end = std::min<int64_t>({end, int64_t(count) - 1, held.first.key + listedChildLimit - 1});
        for (int64_t i = held.first.key; i <= std::max(end, held.first.key); ++i) keys.push_back(i);
    }

    // Children not built yet are built; those built before are asked again
    // below. One that no longer answers, or answers that it is defunct (a
    // list re-sorted, a document closed), is built anew in the same read:
    // a kept object must never make a read show less than a fresh one.
    std::vector<OwnedAccessible> out;
    for (int pass = 0; pass < 2; ++pass) {
        std::unordered_set<AtspiAccessible*> gone;
        out = readParts(container, table != nullptr, keys, held, gone);
        if (gone.empty()) break;
        std::erase_if(held.parts, [&](auto& p) { return gone.count(p.second.get()) > 0; });
        for (AtspiAccessible* child : gone) held.indexAtBuild.erase(child);
        if (held.first.object && gone.count(held.first.object.get())) held.first = {};
        if (held.last.object && gone.count(held.last.object.get())) held.last = {};
    }
    headers.insert(headers.end(), std::make_move_iterator(out.begin()), std::make_move_iterator(out.end()));
    return headers;
}

std::vector<OwnedAccessible> VisibleParts::readParts(AtspiAccessible* container, bool table,
                                                     const std::vector<int64_t>& keys, Container& held,
                                                     std::unordered_set<AtspiAccessible*>& gone) {
    std::vector<BulkRequest> builds;
    std::vector<int64_t> built;
    for (int64_t key : keys)
        if (auto it = held.parts.find(key); it == held.parts.end() || !it->second) {
            builds.push_back(table ? BulkRequest{container, &calls::cellAt, int(key >> 32), int(key & 0xffffffff)}
                                   : BulkRequest{container, &calls::childAtIndex, int(key)});
            built.push_back(key);
        }
    size_t at = 0;
    exchange(client_, builds, [&](const BulkRequest& r, DBusMessage* reply) {
        // Replies come in the order asked, each once; skipped ones failed.
        while (at < builds.size() && &builds[at] != &r) ++at;
        if (at < builds.size()) held.parts[built[at]] = accessibleIn(reply);
    });
    // What each shows: a cell with no text, nothing inside and neither focus
    // nor selection (an empty spreadsheet cell) is left out; one that cannot
    // tell its text (an image or check box cell) stays.
    std::vector<AtspiAccessible*> shown;
    shown.reserve(keys.size());
    for (int64_t key : keys) {
        auto it = held.parts.find(key);
        if (it == held.parts.end() || !it->second) continue;
        AtspiAccessible* child = it->second.get();
        // A merged cell answers for every row and column it spans.
        bool listed = false;
        for (auto k = shown.rbegin(); k != shown.rend() && k - shown.rbegin() < 64 && !listed; ++k) listed = *k == child;
        if (!listed) shown.push_back(child);
    }
    // A table's cells hold no children of their own; a list's rows may.
    // Its index among the container's children tells whether a kept child
    // still stands where it was built: GTK's rows follow their items when a
    // list is re-sorted, and a kept row would read as another's, out of view.
    const size_t asks = table ? 3 : 4;
    std::vector<BulkRequest> looks;
    looks.reserve(shown.size() * asks);
    for (AtspiAccessible* child : shown) {
        looks.push_back({child, &calls::states});
        looks.push_back({child, &calls::characterCount});
        looks.push_back({child, &calls::indexInParent});
        if (!table) looks.push_back({child, &calls::childCount});
    }
    // Bit 1: no text (counted: asking a text it has not made yet can end a
    // document viewer, and GTK 4 reads "" for the whole text), bit 2: no children, bit 4: focused or selected, bit 8: answered,
    // bit 16: defunct, or moved from where it was built.
    std::vector<char> empty(shown.size(), table ? 2 : 0);
    size_t look = 0;
    exchange(client_, looks, [&](const BulkRequest& r, DBusMessage* reply) {
        while (look < looks.size() && &looks[look] != &r) ++look;
        if (look == looks.size()) return;
        char& e = empty[look / asks];
        e |= 8;
        if (r.call == &calls::characterCount) {
            if (intIn(reply) == 0) e |= 1;
        } else if (r.call == &calls::indexInParent) {
            auto index = intIn(reply);
            auto [was, first] = held.indexAtBuild.try_emplace(r.element, index.value_or(-1));
            if (!first && index && *index != was->second) e |= 16;
        } else if (r.call == &calls::childCount) {
            if (intIn(reply) == 0) e |= 2;
        } else if (auto states = statesIn(reply)) {
            if (((*states >> ATSPI_STATE_FOCUSED) & 1) || ((*states >> ATSPI_STATE_SELECTED) & 1)) e |= 4;
            if ((*states >> ATSPI_STATE_DEFUNCT) & 1) e |= 16;
        }
    });
    std::vector<OwnedAccessible> out;
    out.reserve(shown.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        if (!(empty[i] & 8) || (empty[i] & 16)) gone.insert(shown[i]);
        else if ((empty[i] & 7) != 3) out.emplace_back(static_cast<AtspiAccessible*>(g_object_ref(shown[i])));
    }
    return out;
}

}  // namespace brivane::platform::linux_backend
