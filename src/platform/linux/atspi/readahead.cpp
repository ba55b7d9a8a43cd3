#include "platform/linux/atspi/readahead.h"

#include "platform/linux/atspi/bulk_calls.h"
#include "platform/linux/atspi/cache_repair.h"

#include "platform/linux/atspi/vocabulary.h"

#include <atspi/atspi.h>
#include <dbus/dbus.h>

#include <algorithm>
#include <functional>


namespace brivane::platform::linux_backend {

namespace {

constexpr int actionLimit = 64;
constexpr size_t entryLimit = 50000;
constexpr size_t siblingGroup = 64;  // siblings fetched with an element the window's fetch left out
constexpr size_t narrowGroup = 4;  // uncached elements fetched together whose children come with their identity


std::string keyOf(AtspiAccessible* a) {
    auto* o = objectOf(a);
    std::string key = o->app && o->app->bus_name ? o->app->bus_name : "";
    key += '\n';
    if (o->path) key += o->path;
    return key;
}


using Request = ReadAhead::Request;
using Ask = ReadAhead::Ask;

template <class Iface> bool has(AtspiAccessible* a, Iface* (*get)(AtspiAccessible*)) {
    Iface* iface = get(a);
    if (iface) g_object_unref(iface);
    return iface != nullptr;
}

}  // namespace

uint32_t interfaceBit(std::string_view name) {
    static const char* const known[] = {"org.a11y.atspi.Component", "org.a11y.atspi.Text", "org.a11y.atspi.Value",
                                        "org.a11y.atspi.Action", "org.a11y.atspi.EditableText"};
    for (uint32_t i = 0; i < std::size(known); ++i)
        if (name == known[i]) return 1u << i;
    return 0;
}

bool ReadAhead::cached(AtspiAccessible* a) {
    constexpr guint wanted = ATSPI_CACHE_STATES | ATSPI_CACHE_ROLE;
    return (a->cached_properties & wanted) == wanted && a->states &&
           !atspi_state_set_contains(a->states, ATSPI_STATE_TRANSIENT);
}

namespace {

// The application's child that holds `a` (a window), or null.
OwnedAccessible topLevelOf(AtspiAccessible* a) {
    OwnedAccessible node(static_cast<AtspiAccessible*>(g_object_ref(a)));
    for (int depth = 0; depth < maxTreeDepth; ++depth) {
        OwnedAccessible parent(atspi_accessible_get_parent(node.get(), nullptr));
        if (!parent) return nullptr;
        if (atspi_accessible_get_role(parent.get(), nullptr) == ATSPI_ROLE_APPLICATION) return node;
        node = std::move(parent);
    }
    return nullptr;
}

}  // namespace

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
    // window: the window is fetched from the second element on.
    if (auto& first = firstAsked_[int(kind)]; first.empty()) {
        first = keyOf(element);
        fetch({element}, kind);
        lastUse_ = std::chrono::steady_clock::now();
        return asked();
    }
    if (auto window = topLevelOf(element); window && fetchGroup(window.get(), true, kind))
        if (auto* f = asked()) return f;
    // Applications and anything outside a window are asked directly.
    OwnedAccessible parent(atspi_accessible_get_parent(element, nullptr));
    if (!parent || atspi_accessible_get_role(parent.get(), nullptr) == ATSPI_ROLE_DESKTOP_FRAME) return nullptr;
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

bool ReadAhead::fetchGroup(AtspiAccessible* group, bool wholeTree, FetchKind kind) {
    auto now = std::chrono::steady_clock::now();
    auto& when = groups_[int(kind)];
    auto key = keyOf(group);
    if (auto it = when.find(key); it != when.end() && now - it->second < fresh) return false;
    if (when.size() > entryLimit) when.clear();
    when[key] = now;
    if (wholeTree) verifyChildren(group);
    std::vector<OwnedAccessible> members;
    std::vector<AtspiAccessible*> raw;
    if (wholeTree) {
        members = cachedTree(group, entryLimit / 2, true);
        for (auto& m : members) raw.push_back(m.get());
    } else if (auto listed = listed_.find(key); listed != listed_.end() && now - listed->second.time < fresh) {
        // With what libatspi holds below each of them: GTK 4 holds the
        // children of most elements under one whose children it does not,
        // and those would otherwise be fetched one at a time.
        for (auto& m : listed->second.children) {
            if (members.size() >= entryLimit / 2) break;
            for (auto& below : cachedTree(m.get(), entryLimit / 2 - members.size(), true))
                members.push_back(std::move(below));
        }
        for (auto& m : members) raw.push_back(m.get());
    }
    fetch(raw, kind);
    lastUse_ = std::chrono::steady_clock::now();  // the fetch itself is no pause
    return true;
}

void ReadAhead::store(const Request& r, DBusMessage* reply, std::vector<Request>& names) {
    Fetched& f = entries_[keyOf(r.element)].values;
    DBusMessageIter it;
    if (!firstArgument(reply, it)) return;
    int type = dbus_message_iter_get_arg_type(&it);
    switch (r.ask) {
        case Ask::extents: {
            if (type != DBUS_TYPE_STRUCT) return;
            DBusMessageIter field;
            dbus_message_iter_recurse(&it, &field);
            std::array<int, 4> v{};
            for (int i = 0; i < 4; ++i) {
                if (dbus_message_iter_get_arg_type(&field) != DBUS_TYPE_INT32) return;
                dbus_int32_t n;
                dbus_message_iter_get_basic(&field, &n);
                v[i] = n;
                dbus_message_iter_next(&field);
            }
            f.extents = v;
            return;
        }
        case Ask::text:
            if (auto text = stringIn(reply)) f.text = withoutSurrogatePadding(std::move(*text));
            return;
        case Ask::name: f.name = stringIn(reply); return;
        case Ask::description: f.description = stringIn(reply); return;
        case Ask::role:
            if (type == DBUS_TYPE_UINT32) {
                dbus_uint32_t role;
                dbus_message_iter_get_basic(&it, &role);
                f.role = int(role);
            }
            return;
        case Ask::states:
        case Ask::interfaces: {
            if (type != DBUS_TYPE_ARRAY) return;
            DBusMessageIter item;
            dbus_message_iter_recurse(&it, &item);
            uint64_t bits = 0;
            for (int i = 0; i < 64 && dbus_message_iter_get_arg_type(&item) != DBUS_TYPE_INVALID; ++i) {
                if (r.ask == Ask::states && dbus_message_iter_get_arg_type(&item) == DBUS_TYPE_UINT32 && i < 2) {
                    dbus_uint32_t word;
                    dbus_message_iter_get_basic(&item, &word);
                    bits |= uint64_t(word) << (32 * i);
                } else if (r.ask == Ask::interfaces && dbus_message_iter_get_arg_type(&item) == DBUS_TYPE_STRING) {
                    const char* name = nullptr;
                    dbus_message_iter_get_basic(&item, &name);
                    bits |= interfaceBit(name ? name : "");
                }
                dbus_message_iter_next(&item);
            }
            if (r.ask == Ask::states) f.states = bits;
            else f.interfaces = uint32_t(bits);
            return;
        }
        case Ask::value:
            if (type == DBUS_TYPE_DOUBLE) {
                double d;
                dbus_message_iter_get_basic(&it, &d);
                f.currentValue = d;
            }
            return;
        case Ask::actionCount:
            if (type == DBUS_TYPE_INT32) {
                dbus_int32_t n;
                dbus_message_iter_get_basic(&it, &n);
                if (n <= 0) f.actionNames.emplace();
                for (int i = 0; i < std::min(int(n), actionLimit); ++i) names.push_back({r.element, Ask::actionName, i});
            }
            return;
        case Ask::children:
            if (auto children = childrenIn(reply)) remember(r.element, *children);
            return;
        case Ask::childCount: f.childCount = intIn(reply); return;
        case Ask::actionName:
        case Ask::childAtIndex:
        case Ask::cellAt:
        case Ask::indexInParent: return;  // collected by their callers
    }
}

void ReadAhead::fetch(const std::vector<AtspiAccessible*>& elements, FetchKind kind) {
    std::vector<Request> names;
    auto store = [&](const Request& r, DBusMessage* reply) { this->store(r, reply, names); };
    auto mark = [](Fetched& f, FetchKind k) { f.asked |= uint8_t(1u << int(k)); };

    // First what libatspi does not hold of the elements it does not cache.
    // In a narrow group (a chain of single children, as in Chromium's
    // suggestions) the read goes on into every element, so each one's
    // children are listed in the same exchange. In a wide one the read may
    // stop at any element (hidden, or outside the window), and a list or
    // table listed for nothing can cost the application dearly.
    std::vector<Request> identity;
    size_t uncached = 0;
    for (AtspiAccessible* a : elements) uncached += cached(a) ? 0 : 1;
    const bool withChildren = uncached <= narrowGroup;
    for (AtspiAccessible* a : elements) {
        Fetched& f = slot(a);
        if (f.wasAsked(FetchKind::identity)) continue;
        mark(f, FetchKind::identity);
        // Of what libatspi holds, states and names can change without an
        // event that would update them; roles and interfaces do not.
        if (cached(a)) {
            identity.push_back({a, Ask::states});
            identity.push_back({a, Ask::name});
            continue;
        }
        for (Ask ask : {Ask::role, Ask::states, Ask::name, Ask::description, Ask::interfaces, Ask::childCount})
            identity.push_back({a, ask});
        if (withChildren && !(a->cached_properties & ATSPI_CACHE_CHILDREN)) identity.push_back({a, Ask::children});
    }
    exchange(client_, identity, store);
    if (kind == FetchKind::identity) return;

    // Then the values asked, by role and interfaces.
    std::vector<Request> values;
    for (AtspiAccessible* a : elements) {
        Fetched& f = slot(a);
        mark(f, kind);
        AtspiRole role;
        uint32_t interfaces = 0;
        if (cached(a)) {
            role = atspi_accessible_get_role(a, nullptr);
            if (has(a, atspi_accessible_get_component_iface)) interfaces |= interfaceBit("org.a11y.atspi.Component");
            if (has(a, atspi_accessible_get_text_iface)) interfaces |= interfaceBit("org.a11y.atspi.Text");
            if (has(a, atspi_accessible_get_value_iface)) interfaces |= interfaceBit("org.a11y.atspi.Value");
            if (has(a, atspi_accessible_get_action_iface)) interfaces |= interfaceBit("org.a11y.atspi.Action");
        } else if (f.role && f.interfaces) {
            role = AtspiRole(*f.role);
            interfaces = *f.interfaces;
        } else {
            continue;
        }
        auto source = valueSource(role, interfaces & interfaceBit("org.a11y.atspi.Value"),
                                  interfaces & interfaceBit("org.a11y.atspi.Text"));
        switch (kind) {
            case FetchKind::extents:
                if (interfaces & interfaceBit("org.a11y.atspi.Component")) {
                    auto* o = objectOf(a);
                    bool inWindow = o->app && o->app->bus_name && extentsInWindow_.count(o->app->bus_name);
                    values.push_back({a, Ask::extents, inWindow ? 1 : 0});
                }
                break;
            case FetchKind::values:
                if (source == ValueSource::currentValue) values.push_back({a, Ask::value});
                if (source == ValueSource::text) values.push_back({a, Ask::text});
                break;
            case FetchKind::actions:
                if (interfaces & interfaceBit("org.a11y.atspi.Action")) values.push_back({a, Ask::actionCount});
                break;
            case FetchKind::identity: break;
        }
    }
    exchange(client_, values, store);

    // Last the action names, which arrive in order; an element gets its list
    // only when every name came.
    std::unordered_map<std::string, std::vector<std::string>> collected;
    std::unordered_map<std::string, int> expected;
    for (const auto& r : names) expected[keyOf(r.element)] = r.index + 1;
    exchange(client_, names, [&](const Request& r, DBusMessage* reply) {
        auto name = stringIn(reply);
        if (!name) return;
        auto key = keyOf(r.element);
        auto& list = collected[key];
        if (int(list.size()) != r.index) return;
        list.push_back(*name);
        if (int(list.size()) == expected[key]) entries_[key].values.actionNames = std::move(list);
    });
}

}  // namespace brivane::platform::linux_backend
