#include "platform/linux/atspi/elements.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>

#include "platform/ax_names.h"
#include "platform/text_units.h"
#include "platform/linux/atspi/visible_children.h"

namespace brivane::platform::linux_backend {

namespace {

// Bounds on walks made without a caller's limit (focus and menu-bar searches).
constexpr int searchNodeLimit = 4000;
constexpr int childLimit = 20000;

// Whether anything within a few levels has a name. (Chromium gives every
// element actions, so they tell nothing here.)
bool holdsContent(AtspiClient& client, AtspiAccessible* element, int depth, int& budget) {
    if (--budget < 0) return true;  // too large to tell: keep it
    gchar* name = atspi_accessible_get_name(element, nullptr);
    bool named = name && *name;
    g_free(name);
    if (named) return true;
    if (depth == 0) return false;
    // Children that cannot be listed show nothing.
    for (auto& child : orNone(childrenOf(client, element)))
        if (holdsContent(client, child.get(), depth - 1, budget)) return true;
    return false;
}

}  // namespace

std::string busOf(AtspiAccessible* a) {
    auto* o = objectOf(a);
    return o->app && o->app->bus_name ? o->app->bus_name : "";
}
std::string pathOf(AtspiAccessible* a) {
    auto* o = objectOf(a);
    return o->path ? o->path : "";
}

AtspiRole roleOf(ReadAhead& fetched, AtspiAccessible* a) {
    if (!ReadAhead::cached(a))
        if (auto* f = fetched.lookup(a, FetchKind::identity); f && f->role) return AtspiRole(*f->role);
    GError* error = nullptr;
    AtspiRole role = atspi_accessible_get_role(a, &error);
    if (error) {
        g_error_free(error);
        return ATSPI_ROLE_INVALID;
    }
    return role;
}

// libatspi keeps states from the events an application sends, and
// applications change states without one (Thunar enables "Back" silently,
// LibreOffice moves the focus): they are fetched for every read.
States::States(ReadAhead& fetched, AtspiAccessible* a) {
    if (auto* f = fetched.lookup(a, FetchKind::identity); f && f->states) fetched_ = f->states;
    if (!fetched_) set_.reset(atspi_accessible_get_state_set(a));
}

bool States::has(AtspiStateType state) const {
    if (fetched_) return state < 64 && (*fetched_ >> state) & 1;
    return set_ && atspi_state_set_contains(set_.get(), state);
}

std::optional<std::string> fetchedText(ReadAhead& fetched, AtspiAccessible* a,
                                       std::optional<std::string> Fetched::* field) {
    auto* f = fetched.lookup(a, FetchKind::identity);
    return f ? f->*field : std::nullopt;
}

Owned parentOf(AtspiAccessible* a) {
    GError* error = nullptr;
    Owned parent(atspi_accessible_get_parent(a, &error));
    if (error) g_error_free(error);
    return parent;
}

namespace {
enum class Lists { yes, no, unknown };
// Whether `parent` lists `child`, as far as libatspi holds its children.
Lists lists(AtspiAccessible* parent, AtspiAccessible* child) {
    if (!(parent->cached_properties & ATSPI_CACHE_CHILDREN) || !parent->children) return Lists::unknown;
    for (guint i = 0; i < parent->children->len; ++i)
        if (g_ptr_array_index(parent->children, i) == child) return Lists::yes;
    return Lists::no;
}

// The element below `root` whose children libatspi holds with `a` among
// them, breadth first (a holder near the root is found soon), in memory.
Owned holderBelow(AtspiAccessible* root, AtspiAccessible* a) {
    std::vector<AtspiAccessible*> level{root};
    for (int seen = 0; !level.empty() && seen < childLimit;) {
        std::vector<AtspiAccessible*> next;
        for (AtspiAccessible* node : level) {
            if (++seen > childLimit) break;
            if (!(node->cached_properties & ATSPI_CACHE_CHILDREN) || !node->children) continue;
            for (guint i = 0; i < node->children->len; ++i) {
                auto* child = static_cast<AtspiAccessible*>(g_ptr_array_index(node->children, i));
                if (child == a) return Owned(static_cast<AtspiAccessible*>(g_object_ref(node)));
                if (child) next.push_back(child);
            }
        }
        level = std::move(next);
    }
    return nullptr;
}
}  // namespace

Owned holderOf(AtspiAccessible* a) {
    Owned parent = parentOf(a);
    if (!parent) return parent;
    switch (lists(parent.get(), a)) {
        case Lists::yes: return parent;
        case Lists::no:
            if (auto holder = holderBelow(parent.get(), a)) return holder;
            return parent;
        case Lists::unknown: break;
    }
    // A window that nothing holds (LibreOffice names one of its own that the
    // application does not list): the holder is somewhere in the application.
    if (!isWindowRole(atspi_accessible_get_role(parent.get(), nullptr)) || parentOf(parent.get())) return parent;
    GError* error = nullptr;
    Owned application(atspi_accessible_get_application(a, &error));
    if (error) g_error_free(error);
    if (application && application.get() != parent.get())
        if (auto holder = holderBelow(application.get(), a)) return holder;
    return parent;
}


namespace {

Children childrenOf(AtspiClient& client, AtspiAccessible* a, const Fetched* known, VisibleParts& parts) {
    std::vector<Owned> out;
    // Children that libatspi does not hold come in one call (see
    // listChildren), never by count and index; those of a container that
    // holds more than can be shown, by what is on screen.
    if (!(a->cached_properties & ATSPI_CACHE_CHILDREN)) {
        auto visible = readsVisible(client, a, known);
        if (visible) {
            auto listed = *visible ? parts.childrenOf(a) : listChildren(client, a);
            if (listed) {
                for (auto& child : *listed)
                    if (out.size() < size_t(childLimit)) out.push_back(std::move(child));
                return Children::ok(std::move(out));
            }
        }
        // Not one at a time instead, by count and index: the count may be
        // of children built on demand. The count is asked only for the error
        // it gives, and not of an application that has just not answered.
        if (client.isHung(busOf(a))) return Children::fail(ax_error::cannotComplete);
        GError* error = nullptr;
        atspi_accessible_get_child_count(a, &error);
        return Children::fail(error ? client.resultCode(error, busOf(a)) : ax_error::cannotComplete);
    }
    GError* error = nullptr;
    int count = atspi_accessible_get_child_count(a, &error);
    if (error) return Children::fail(client.resultCode(error, busOf(a)));
    if (count > listedChildLimit)
        if (auto shown = parts.childrenOf(a)) return Children::ok(std::move(*shown));
    count = std::min(count, childLimit);
    for (int i = 0; i < count; ++i) {
        Owned child(atspi_accessible_get_child_at_index(a, i, &error));
        if (error) {
            g_error_free(error);
            error = nullptr;
            continue;
        }
        if (child) out.push_back(std::move(child));
    }
    return Children::ok(std::move(out));
}

}  // namespace

// Without a read, children built on demand are not kept.
Children childrenOf(AtspiClient& client, AtspiAccessible* a) {
    VisibleParts once(client);
    return childrenOf(client, a, nullptr, once);
}

Children childrenOf(ReadAhead& fetched, AtspiAccessible* a) {
    // The part of the tree below that a read goes through, listed at once
    // the first time the read lists children that libatspi does not hold.
    if (!(a->cached_properties & ATSPI_CACHE_CHILDREN) && !fetched.inSubtree(a)) fetched.listSubtree(a);
    if (auto listed = fetched.listedChildren(a)) {
        if (listed->size() > size_t(childLimit)) listed->resize(size_t(childLimit));
        return Children::ok(std::move(*listed));
    }
    // What the listing above asked of it (its states and count) is not asked again.
    const Fetched* known = ReadAhead::cached(a) ? fetched.find(a) : fetched.lookup(a, FetchKind::identity);
    auto list = childrenOf(fetched.client(), a, known, fetched.visibleParts());
    if (list.succeeded()) fetched.noteChildren(a, *list.value);
    return list;
}

std::vector<Owned> orNone(Children&& children) {
    return children.value ? std::move(*children.value) : std::vector<Owned>{};
}

// GTK 4 gives some windows (its file chooser dialog) a generic role.
bool isWindowRole(AtspiRole r) {
    return r == ATSPI_ROLE_FRAME || r == ATSPI_ROLE_DIALOG || r == ATSPI_ROLE_WINDOW || r == ATSPI_ROLE_ALERT ||
           r == ATSPI_ROLE_FILE_CHOOSER || r == ATSPI_ROLE_FILLER || r == ATSPI_ROLE_PANEL;
}

// Chromium's frames for pop-ups it has not shown (the address bar's
// suggestions) are unnamed, with unnamed empty panels inside.
bool isPhantomWindow(ReadAhead& fetched, AtspiAccessible* window) {
    int budget = 50;
    if (holdsContent(fetched.client(), window, 4, budget)) return false;
    // What libatspi holds of such a frame may be from before it showed
    // anything: Chromium fills its suggestions in without telling, and a
    // session that had seen the frame empty would never list it again.
    if (!fetched.verifyEmptyWindow(window)) return true;
    atspi_accessible_clear_cache(window);
    budget = 50;
    return !holdsContent(fetched.client(), window, 4, budget);
}

RoleContext contextOf(ReadAhead& fetched, AtspiAccessible* a) {
    RoleContext c;
    c.role = roleOf(fetched, a);
    if (auto parent = parentOf(a)) {
        c.parentRole = roleOf(fetched, parent.get());
        c.topLevel = c.parentRole == ATSPI_ROLE_APPLICATION;
    }
    States states(fetched, a);
    c.editable = states.has(ATSPI_STATE_EDITABLE);
    c.multiLine = states.has(ATSPI_STATE_MULTI_LINE);
    c.indeterminate = states.has(ATSPI_STATE_INDETERMINATE);
    return c;
}

bool isTextInput(const RoleContext& c) {
    auto names = roleNames(c);
    return names.role == AX::TextField || names.role == AX::TextArea;
}

Activate activateMeaning(const RoleContext& c) {
    if (c.role == ATSPI_ROLE_TABLE_CELL) return Activate::open;
    return isTextInput(c) ? Activate::confirm : Activate::press;
}

// Action.GetActions would give the names in one round trip, but it returns
// the localized names, which differ with the application's language.
AXResult<std::vector<std::string>> actionsOf(AtspiClient& client, AtspiAccessible* a, bool withKeyBindings, const Fetched* fetched) {
    using R = AXResult<std::vector<std::string>>;
    if (fetched && fetched->actionNames && !withKeyBindings) return R::ok(*fetched->actionNames);
    auto action = iface<AtspiAction>(a, atspi_accessible_get_action_iface);
    if (!action) return R::ok({});
    GError* error = nullptr;
    int count = atspi_action_get_n_actions(action.get(), &error);
    if (error) return R::fail(client.resultCode(error, busOf(a)));
    std::vector<std::string> out;
    for (int i = 0; i < std::min(count, 64); ++i) {
        gchar* text = withKeyBindings ? atspi_action_get_key_binding(action.get(), i, &error)
                                      : atspi_action_get_action_name(action.get(), i, &error);
        if (error) return R::fail(client.resultCode(error, busOf(a)));
        out.push_back(text ? text : "");
        g_free(text);
    }
    return R::ok(std::move(out));
}

AXResult<std::string> textOf(AtspiClient& client, AtspiAccessible* a) {
    auto text = iface<AtspiText>(a, atspi_accessible_get_text_iface);
    if (!text) return AXResult<std::string>::fail(ax_error::attributeUnsupported);
    // The length first, then that many characters: a document viewer's page
    // makes its text after it is shown, and asking for it before then ends
    // the viewer; GTK 4 answers "" for the end offset -1.
    GError* error = nullptr;
    int count = atspi_text_get_character_count(text.get(), &error);
    gchar* contents = nullptr;
    if (!error && count > 0) contents = atspi_text_get_text(text.get(), 0, count, &error);
    if (error) {
        g_free(contents);
        return AXResult<std::string>::fail(client.resultCode(error, busOf(a)));
    }
    std::string out = contents ? contents : "";
    g_free(contents);
    // A text that has characters but gives none cannot be read: Java's bridge
    // cannot carry a character beyond the Basic Multilingual Plane and then
    // answers "" for the whole text. It is no empty text.
    if (count > 0 && out.empty()) return AXResult<std::string>::fail(ax_error::noValue);
    return AXResult<std::string>::ok(withoutSurrogatePadding(std::move(out)));
}

Owned findDescendant(ReadAhead& fetched, AtspiAccessible* root, const std::function<bool(AtspiAccessible*)>& match,
                     int maxDepth, bool visibleIsShown) {
    int visited = 0;
    std::function<Owned(AtspiAccessible*, int)> walk = [&](AtspiAccessible* node, int depth) -> Owned {
        if (++visited > searchNodeLimit || depth > maxDepth) return nullptr;
        // What cannot be listed is not searched.
        for (auto& child : orNone(childrenOf(fetched, node))) {
            if (match(child.get())) return std::move(child);
            States states(fetched, child.get());
            if (!states.has(ATSPI_STATE_SHOWING) && !(visibleIsShown && states.has(ATSPI_STATE_VISIBLE))) continue;
            if (auto found = walk(child.get(), depth + 1)) return found;
        }
        return nullptr;
    };
    return walk(root, 0);
}

Owned focusedIn(ReadAhead& fetched, AtspiAccessible* window, bool byCollection, bool visibleIsShown) {
    if (auto collection = byCollection ? iface<AtspiCollection>(window, atspi_accessible_get_collection_iface) : nullptr) {
        std::unique_ptr<AtspiStateSet, GObjectDeleter> states(atspi_state_set_new(nullptr));
        atspi_state_set_add(states.get(), ATSPI_STATE_FOCUSED);
        std::unique_ptr<AtspiMatchRule, GObjectDeleter> rule(atspi_match_rule_new(
            states.get(), ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_NONE, nullptr,
            ATSPI_Collection_MATCH_NONE, nullptr, ATSPI_Collection_MATCH_NONE, FALSE));
        GError* error = nullptr;
        // The first FOCUSED element inside the window in tree order; Firefox
        // marks the window itself too, so it is passed over.
        GArray* matches = atspi_collection_get_matches(collection.get(), rule.get(),
                                                       ATSPI_Collection_SORT_ORDER_CANONICAL, 2, TRUE, &error);
        if (!error && matches) {
            Owned found;
            for (guint i = 0; i < matches->len; ++i) {
                auto* match = g_array_index(matches, AtspiAccessible*, i);
                if (!found && match != window) found.reset(match);
                else g_object_unref(match);
            }
            g_array_free(matches, TRUE);
            if (found) return found;
        }
        if (error) g_error_free(error);
    }
    return findDescendant(
        fetched, window, [&](AtspiAccessible* a) { return States(fetched, a).has(ATSPI_STATE_FOCUSED); }, 64,
        visibleIsShown);
}

void activeFirst(ReadAhead& fetched, std::vector<Owned>& windows) {
    std::stable_partition(windows.begin(), windows.end(),
                          [&](const Owned& w) { return States(fetched, w.get()).has(ATSPI_STATE_ACTIVE); });
}

bool processAlive(Pid pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

}  // namespace brivane::platform::linux_backend
