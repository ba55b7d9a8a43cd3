#include "platform/linux/atspi/readahead.h"

#include <atspi/atspi.h>
#include <dbus/dbus.h>


#include "platform/linux/atspi/cache_repair.h"
#include "platform/linux/atspi/readahead_parts.h"

namespace brivane::platform::linux_backend {

using namespace readahead;

namespace {

constexpr size_t entryLimit = 50000;
constexpr size_t siblingGroup = 64;  // siblings fetched with an element the window's fetch left out
constexpr size_t narrowGroup = 4;  // uncached elements fetched together whose children come with their identity

}  // namespace

bool ReadAhead::cached(AtspiAccessible* a) {
    constexpr guint wanted = ATSPI_CACHE_STATES | ATSPI_CACHE_ROLE;
    return (a->cached_properties & wanted) == wanted && a->states &&
           !atspi_state_set_contains(a->states, ATSPI_STATE_TRANSIENT);
}

void ReadAhead::touch() {
    auto now = std::chrono::steady_clock::now();
    if (now - lastUse_ > pause) clear();
    lastUse_ = now;
}

const Fetched* ReadAhead::find(AtspiAccessible* element) {
    touch();
    auto it = entries_.find(keyOf(element));
    if (it == entries_.end()) return nullptr;
    if (std::chrono::steady_clock::now() - it->second.time > fresh) {
        entries_.erase(it);
        return nullptr;
    }
    return &it->second.values;
}

Fetched& ReadAhead::entry(AtspiAccessible* element) {
    touch();
    if (!enabled_) clear();  // then it answers only the call that records it
    return slot(element);
}

Fetched& ReadAhead::slot(AtspiAccessible* element) {
    if (entries_.size() > entryLimit) entries_.clear();
    auto now = std::chrono::steady_clock::now();
    auto& e = entries_[keyOf(element)];
    if (now - e.time > fresh) e = Entry{{}, now};
    return e.values;
}

const Fetched* ReadAhead::lookup(AtspiAccessible* element, FetchKind kind) {
    if (!enabled_) return nullptr;
    auto asked = [&]() -> const Fetched* {
        auto* f = find(element);
        return f && f->wasAsked(kind) ? f : nullptr;
    };
    if (auto* f = asked()) return f;
    auto* o = objectOf(element);
    if (!o->app || !o->app->bus_name || client_.isHung(o->app->bus_name)) return nullptr;
    // A request about one element (a click's target) does not need its whole
    // window: the window is fetched from the second element on; in a walk,
    // at once where libatspi holds what is below the first element (else the
    // walk lists that part first, and the window's fetch then takes it in).
    if (auto& first = firstAsked_[int(kind)]; first.empty()) {
        first = keyOf(element);
        if (walks_ == 0 || !(element->cached_properties & ATSPI_CACHE_CHILDREN)) {
            fetch({element}, kind);
            lastUse_ = std::chrono::steady_clock::now();
            return asked();
        }
    }
    if (auto window = topLevelOf(element); window && fetchGroup(window.get(), true, kind))
        if (auto* f = asked()) return f;
    // Applications and anything outside a window are asked directly.
    OwnedAccessible parent(atspi_accessible_get_parent(element, nullptr));
    if (!parent || isDesktop(parent.get())) return nullptr;
    // Listed with a part of the tree below such an element: all of that part.
    if (auto root = rootOf_.find(keyOf(element)); root != rootOf_.end())
        if (auto tree = subtrees_.find(root->second); tree != subtrees_.end() && !tree->second.members.empty() &&
                                                       fetchGroup(tree->second.members.front().get(), false, kind))
            if (auto* f = asked()) return f;
    // Below an element whose children libatspi does not hold: the siblings a
    // read has just listed with it.
    if (listed_.count(keyOf(parent.get())) && fetchGroup(parent.get(), false, kind))
        if (auto* f = asked()) return f;
    // Below an element whose children libatspi holds that the window's fetch
    // left out (it skips what libatspi knows to be hidden, and a search for
    // the focus goes there too): the element with some of its siblings not
    // yet asked, so a search through such a part asks once per level.
    if ((parent->cached_properties & ATSPI_CACHE_CHILDREN) && parent->children) {
        std::vector<AtspiAccessible*> group{element};
        for (guint i = 0; i < parent->children->len && group.size() < siblingGroup; ++i) {
            auto* sibling = static_cast<AtspiAccessible*>(g_ptr_array_index(parent->children, i));
            if (!sibling || sibling == element) continue;
            auto known = entries_.find(keyOf(sibling));
            if (known != entries_.end() && known->second.values.wasAsked(kind)) continue;
            group.push_back(sibling);
        }
        fetch(group, kind);  // the siblings stay referenced by their parent
        lastUse_ = std::chrono::steady_clock::now();
        return asked();
    }
    // Else the element alone (found by position or focus, say).
    fetch({element}, kind);
    lastUse_ = std::chrono::steady_clock::now();
    return asked();
}

void ReadAhead::noteChildren(AtspiAccessible* parent, const std::vector<OwnedAccessible>& children) {
    if (!enabled_ || ((parent->cached_properties & ATSPI_CACHE_CHILDREN) && cached(parent))) return;
    remember(parent, children);
}

void ReadAhead::remember(AtspiAccessible* parent, const std::vector<OwnedAccessible>& children) {
    if (listed_.size() > entryLimit / 16) listed_.clear();
    Listed& listed = listed_[keyOf(parent)];
    listed.children.clear();
    for (auto& child : children) listed.children.emplace_back(static_cast<AtspiAccessible*>(g_object_ref(child.get())));
    listed.time = std::chrono::steady_clock::now();
}

std::optional<std::vector<OwnedAccessible>> ReadAhead::listedChildren(AtspiAccessible* parent) {
    if (!enabled_ || (parent->cached_properties & ATSPI_CACHE_CHILDREN)) return std::nullopt;
    touch();
    auto it = listed_.find(keyOf(parent));
    if (it == listed_.end() || std::chrono::steady_clock::now() - it->second.time >= fresh) return std::nullopt;
    std::vector<OwnedAccessible> copy;
    copy.reserve(it->second.children.size());
    for (auto& child : it->second.children) copy.emplace_back(static_cast<AtspiAccessible*>(g_object_ref(child.get())));
    return copy;
}

void ReadAhead::listTogether(const std::vector<AtspiAccessible*>& parents, int most) {
    if (!enabled_) return;
    touch();
    std::vector<BulkRequest> counts;
    // Their counts, unless fetched with their identity moments ago.
    std::vector<BulkRequest> lists;
    auto listIfFew = [&](AtspiAccessible* p, std::optional<int> count) {
        if (count && *count >= 0 && *count <= most) lists.push_back({p, &calls::children});
    };
    for (AtspiAccessible* p : parents) {
        if ((p->cached_properties & ATSPI_CACHE_CHILDREN) || listed_.count(keyOf(p)) || !objectOf(p)->app) continue;
        if (const Fetched* known = find(p); known && known->childCount) listIfFew(p, known->childCount);
        else counts.push_back({p, &calls::childCount});
    }
    exchange(client_, counts, [&](const BulkRequest& r, DBusMessage* reply) { listIfFew(r.element, intIn(reply)); });
    if (lists.empty()) return;
    std::vector<AtspiAccessible*> members;
    std::vector<OwnedAccessible> held;  // referenced while their identity is fetched
    exchange(client_, lists, [&](const BulkRequest& r, DBusMessage* reply) {
        auto children = childrenIn(reply);
        if (!children) return;
        remember(r.element, *children);
        for (auto& child : *children) {
            members.push_back(child.get());
            held.push_back(std::move(child));
        }
    });
    fetch(members, FetchKind::identity);
    lastUse_ = std::chrono::steady_clock::now();
}

std::optional<Candidate> ReadAhead::candidateOf(AtspiAccessible* a, const Fetched& f, bool narrow) {
    Candidate c{cached(a), bool(a->cached_properties & ATSPI_CACHE_CHILDREN), narrow};
    if (c.cached) {
        c.role = atspi_accessible_get_role(a, nullptr);
        if (has(a, atspi_accessible_get_component_iface)) c.interfaces |= interfaceBit("org.a11y.atspi.Component");
        if (has(a, atspi_accessible_get_text_iface)) c.interfaces |= interfaceBit("org.a11y.atspi.Text");
        if (has(a, atspi_accessible_get_value_iface)) c.interfaces |= interfaceBit("org.a11y.atspi.Value");
        if (has(a, atspi_accessible_get_action_iface)) c.interfaces |= interfaceBit("org.a11y.atspi.Action");
        if (has(a, atspi_accessible_get_selection_iface)) c.interfaces |= interfaceBit("org.a11y.atspi.Selection");
    } else if (f.role && f.interfaces) {
        c.role = *f.role;
        c.interfaces = *f.interfaces;
    } else {
        return std::nullopt;
    }
    auto* o = objectOf(a);
    c.inWindow = o->app && o->app->bus_name && extentsInWindow_.count(o->app->bus_name);
    return c;
}

// The first fetch for a window in a read repairs libatspi's children of its
// elements first (see repairChildren).
void ReadAhead::verifyChildren(AtspiAccessible* window) {
    touch();
    if (!enabled_ || !objectOf(window)->app) return;
    auto& done = checked_[keyOf(window)];
    if (done) return;
    done = true;
    repairChildren(client_, window, entryLimit / 2);
    lastUse_ = std::chrono::steady_clock::now();
}

// Once per read (see repairWindowList).
bool ReadAhead::verifyWindows(AtspiAccessible* application) {
    touch();
    auto* app = objectOf(application)->app;
    if (!app || !(application->cached_properties & ATSPI_CACHE_CHILDREN)) return true;
    if (app->bus_name && client_.isHung(app->bus_name)) return false;
    auto& done = checked_[keyOf(application)];
    if (done) return true;
    done = true;
    repairWindowList(client_, application);
    lastUse_ = std::chrono::steady_clock::now();
    return !(app->bus_name && client_.isHung(app->bus_name));
}

bool ReadAhead::verifyEmptyWindow(AtspiAccessible* window) {
    touch();
    auto& done = checkedEmpty_[keyOf(window)];
    if (done) return false;
    done = true;
    return true;
}

bool ReadAhead::fetchGroup(AtspiAccessible* group, bool wholeTree, FetchKind kind) {
    auto now = std::chrono::steady_clock::now();
    auto key = keyOf(group);
    auto fetchedNow = [&](FetchKind k) {
        auto& when = groups_[int(k)];
        if (auto it = when.find(key); it != when.end() && now - it->second < fresh) return false;
        if (when.size() > entryLimit) when.clear();
        when[key] = now;
        return true;
    };
    if (!fetchedNow(kind)) return false;
    // A walk of the window asks every kind of what it shows: the kinds after
    // the identity come in one exchange then, not one after another.
    uint8_t kinds = kindBit(kind);
    if (walks_ > 0 && wholeTree && kind != FetchKind::identity)
        for (FetchKind k : {FetchKind::extents, FetchKind::values, FetchKind::actions})
            if (k != kind && fetchedNow(k)) kinds |= kindBit(k);
    if (wholeTree) verifyChildren(group);
    std::vector<OwnedAccessible> members;
    std::vector<AtspiAccessible*> raw;
    if (wholeTree) {
        members = cachedTree(group, entryLimit / 2,
                             kind == FetchKind::identity ? HiddenParts::rootsOnly : HiddenParts::leftOut);
        // An element held in a window's list whose own parent is elsewhere
        // (GTK 3 lists a popover among the window's children, and its parent
        // is the button that opens it, in a part libatspi does not hold): a
        // read asks that parent too.
        if (kind == FetchKind::identity) {
            std::unordered_set<AtspiAccessible*> inTree;
            for (auto& m : members) inTree.insert(m.get());
            for (size_t i = 1, n = members.size(); i < n; ++i) {
                AtspiAccessible* up = members[i]->accessible_parent;
                if ((members[i]->cached_properties & ATSPI_CACHE_PARENT) && up && inTree.insert(up).second)
                    members.emplace_back(static_cast<AtspiAccessible*>(g_object_ref(up)));
            }
        }
        for (auto& m : members) raw.push_back(m.get());
        // A window whose children libatspi does not hold: what was listed below it.
        if (auto tree = subtrees_.find(key); tree != subtrees_.end() && now - tree->second.time < fresh)
            for (auto& m : tree->second.members)
                if (m.get() != group) raw.push_back(m.get());
    } else if (auto tree = subtrees_.find(key); tree != subtrees_.end() && now - tree->second.time < fresh) {
        for (auto& m : tree->second.members) raw.push_back(m.get());
    } else if (auto listed = listed_.find(key); listed != listed_.end() && now - listed->second.time < fresh) {
        // With what libatspi holds below each of them: GTK 4 holds the
        // children of most elements under one whose children it does not,
        // and those would otherwise be fetched one at a time.
        for (auto& m : listed->second.children) {
            if (members.size() >= entryLimit / 2) break;
            for (auto& below : cachedTree(m.get(), entryLimit / 2 - members.size(), HiddenParts::leftOut))
                members.push_back(std::move(below));
        }
        for (auto& m : members) raw.push_back(m.get());
    }
    fetch(raw, kinds);
    lastUse_ = std::chrono::steady_clock::now();  // the fetch itself is no pause
    return true;
}

void ReadAhead::exchangeRows(const Planned& plan, Planned& items, ListItems& lists) {
    exchange(client_, plan.requests, [&](const BulkRequest& r, DBusMessage* reply) {
        const FetchedValue& row = *plan.rows[&r - plan.requests.data()];
        const std::string key = keyOf(r.element);
        Fetched& f = entries_[key].values;
        if (row.list) {
            for (int i = 0, n = lists.expect(key, row, intIn(reply), f); i < n; ++i) items.add(r.element, row, &row.each, i);
            return;
        }
        Decoded into{f, std::nullopt};
        row.decode(reply, into);
        if (into.children) remember(r.element, *into.children);
    });
}

void ReadAhead::fetch(const std::vector<AtspiAccessible*>& elements, FetchKind kind) {
    fetch(elements, kindBit(kind));
}

void ReadAhead::fetch(const std::vector<AtspiAccessible*>& elements, uint8_t kinds) {
    // Plans the rows of the kinds that the element needs and was not asked.
    auto plan = [](Planned& into, AtspiAccessible* a, uint8_t ks, const Candidate& c) {
        for (const FetchedValue& row : fetchedValues())
            if ((ks >> int(row.kind)) & 1 && row.needed(c)) into.add(a, row, &row.call, row.index ? row.index(c) : 0);
    };
    const uint8_t identityBit = kindBit(FetchKind::identity);

    // First the identity of the elements not asked yet.
    Planned identity, items;
    ListItems lists;
    size_t uncached = 0;
    for (AtspiAccessible* a : elements) uncached += cached(a) ? 0 : 1;
    const bool narrow = uncached <= narrowGroup;
    for (AtspiAccessible* a : elements) {
        Fetched& f = slot(a);
        if (f.wasAsked(FetchKind::identity)) continue;
        f.asked |= identityBit;
        plan(identity, a, identityBit, {cached(a), bool(a->cached_properties & ATSPI_CACHE_CHILDREN), narrow});
    }
    exchangeRows(identity, items, lists);

    // Then the values asked, by role and interfaces; not again what was
    // asked with a part of the tree listed moments ago.
    Planned values;
    for (AtspiAccessible* a : (kinds & ~identityBit) ? elements : std::vector<AtspiAccessible*>{}) {
        Fetched& f = slot(a);
        const uint8_t wanted = uint8_t(kinds & ~identityBit & ~f.asked);
        if (!wanted) continue;
        f.asked |= wanted;
        if (auto c = candidateOf(a, f, narrow)) plan(values, a, wanted, *c);
    }
    exchangeRows(values, items, lists);

    // Last the items of lists.
    exchange(client_, items.requests, [&](const BulkRequest& r, DBusMessage* reply) {
        const std::string key = keyOf(r.element);
        lists.take(key, *items.rows[&r - items.requests.data()], r.index, reply, entries_[key].values);
    });
}

}  // namespace brivane::platform::linux_backend
