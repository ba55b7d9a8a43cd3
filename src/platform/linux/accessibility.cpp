/*
 * Answers the helper's AX-style element interface on Linux by translating it to AT-SPI through
 * libatspi. Calls on an element take the AT-SPI lock, run check() to refuse missing, hung, defunct
 * or ended targets, and then read or act. Reads use data the read-ahead has fetched where it can
 * serve and single requests otherwise; role, parent role and states form a RoleContext from which
 * the AX names follow. Writes and actions first tell the read-ahead of the change, and where
 * applications answer early they poll until the effect shows. Toolkit facts are remembered per bus
 * name, window origins only briefly.
 */
#include "platform/linux/accessibility.h"

#include <atspi/atspi.h>
#include <gio/gio.h>
#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <thread>

#include "platform/linux/vocabulary.h"
#include "platform/text_units.h"
#include "platform/linux/web_engine.h"
#include "platform/ax_names.h"

namespace brivane::platform::linux_backend {

namespace {

// Bounds on walks the backend makes on its own (focus and menu-bar searches).
constexpr int searchNodeLimit = 4000;
// Upper limit of children taken from one element; those beyond it are dropped without an error
// code.
constexpr int childLimit = 20000;
using Owned = OwnedAccessible;


// The bus name tells the application's connection. With the object path it forms the identity that
// equals() and hash() use. Empty when libatspi holds no application or bus name for the object.
std::string busOf(AtspiAccessible* a) {
    auto* o = objectOf(a);
    return o->app && o->app->bus_name ? o->app->bus_name : "";
}
std::string pathOf(AtspiAccessible* a) {
    auto* o = objectOf(a);
    return o->path ? o->path : "";
}

// Takes the role from the read-ahead when libatspi does not have the element cached, else sends a
// request. A failed request gives ATSPI_ROLE_INVALID, which read() turns into invalidUIElement.
AtspiRole roleOf(AtspiAccessible* a) {
    if (!ReadAhead::cached(a))
        if (auto* fetched = readAhead().lookup(a, FetchKind::identity); fetched && fetched->role)
            return AtspiRole(*fetched->role);
    GError* error = nullptr;
    AtspiRole role = atspi_accessible_get_role(a, &error);
    if (error) {
        g_error_free(error);
        return ATSPI_ROLE_INVALID;
    }
    return role;
}

// An element's states, taken once at construction: either a bit mask from the read-ahead or a
// libatspi set owned here. It is a snapshot, so code that waits for a change must build a new
// States for each look.
struct States {
    std::unique_ptr<AtspiStateSet, GObjectDeleter> set;
    std::optional<uint64_t> fetched;
    explicit States(AtspiAccessible* a) {
        if (!ReadAhead::cached(a))
            if (auto* f = readAhead().lookup(a, FetchKind::identity); f && f->states) fetched = f->states;
        if (!fetched) set.reset(atspi_accessible_get_state_set(a));
    }
    bool has(AtspiStateType state) const {
        // The mask has one bit per state number: state 3 is bit 3, the value 8. Shifting a 64-bit
        // number by 64 or more is undefined, so higher states read as not set.
        if (fetched) return state < 64 && (*fetched >> state) & 1;
        return set && atspi_state_set_contains(set.get(), state);
    }
};

// Name and description, from the read-ahead where libatspi does not cache them.
std::optional<std::string> fetchedText(AtspiAccessible* a, std::optional<std::string> Fetched::* field) {
    // nullopt means that the text is not known here, not that it is empty: the caller then asks
    // libatspi itself.
    if (ReadAhead::cached(a)) return std::nullopt;
    auto* f = readAhead().lookup(a, FetchKind::identity);
    return f ? f->*field : std::nullopt;
}

// Null both at the top of the tree and after a failed request; callers treat the two alike.
Owned parentOf(AtspiAccessible* a) {
    GError* error = nullptr;
    Owned parent(atspi_accessible_get_parent(a, &error));
    if (error) g_error_free(error);
    return parent;
}

// An application's own element (not the desktop's, which shares its path).
bool isApplicationRoot(AtspiAccessible* a) {
    auto* o = objectOf(a);
    return o->path && std::strcmp(o->path, ATSPI_DBUS_PATH_ROOT) == 0 && o->app && o->app->bus_name &&
           std::strcmp(o->app->bus_name, ATSPI_DBUS_NAME_REGISTRY) != 0;
}

// Each child in the result carries its own reference. `code` reports whether the listing as a
// whole worked; a single child that cannot be read is left out and does not change it, so success
// may come with fewer children than the application counts.
std::vector<Owned> childrenOf(AtspiAccessible* a, int& code) {
    std::vector<Owned> out;
    // An application's windows that libatspi does not hold come in one call
    // (see ReadAhead::listWindows), never by count and index.
    if (!(a->cached_properties & ATSPI_CACHE_CHILDREN) && isApplicationRoot(a)) {
        if (auto listed = readAhead().listWindows(a)) {
            code = ax_error::success;
            for (auto& window : *listed)
                if (out.size() < size_t(childLimit)) out.push_back(std::move(window));
            return out;
        }
    }
    GError* error = nullptr;
    int count = atspi_accessible_get_child_count(a, &error);
    if (error) {
        code = resultCode(error, busOf(a));
        return out;
    }
    code = ax_error::success;
    count = std::min(count, childLimit);
    for (int i = 0; i < count; ++i) {
        Owned child(atspi_accessible_get_child_at_index(a, i, &error));
        // GLib expects the error pointer to be null on entry to a call, so it is freed and reset
        // before the next child is asked for.
        if (error) {
            g_error_free(error);
            error = nullptr;
            continue;
        }
        if (child) out.push_back(std::move(child));
    }
    return out;
}

// Whether anything within a few levels has a name. (Chromium gives every
// element actions, so they tell nothing here.)
bool holdsContent(AtspiAccessible* element, int depth, int& budget) {
    // The budget is shared by the whole recursion and counts elements, not levels. Starting from
    // 50, the 51st element visited brings it to -1 and ends the search with true.
    if (--budget < 0) return true;  // too large to tell: keep it
    gchar* name = atspi_accessible_get_name(element, nullptr);
    bool named = name && *name;
    g_free(name);
    if (named) return true;
    if (depth == 0) return false;
    int code;
    for (auto& child : childrenOf(element, code))
        if (holdsContent(child.get(), depth - 1, budget)) return true;
    return false;
}

// Chromium keeps top-level frames for pop-ups it has not shown (the address
// bar's suggestions): unnamed, with unnamed empty panels inside.
bool isPhantomWindow(AtspiAccessible* window) {
    int budget = 50;
    // Depth 4 covers the window itself and four levels below it. Content named only deeper than
    // that does not count.
    return !holdsContent(window, 4, budget);
}

// Roles of an application's children that are its windows. GTK 4 gives some
// (its file chooser dialog) a generic role.
bool isWindowRole(AtspiRole r) {
    // FILLER and PANEL are ordinary containers elsewhere in a tree, so the answer means something
    // only for direct children of an application. Callers either list those or also test topLevel.
    return r == ATSPI_ROLE_FRAME || r == ATSPI_ROLE_DIALOG || r == ATSPI_ROLE_WINDOW || r == ATSPI_ROLE_ALERT ||
           r == ATSPI_ROLE_FILE_CHOOSER || r == ATSPI_ROLE_FILLER || r == ATSPI_ROLE_PANEL;
}

// Gathers what roleNames() needs to choose the AX role, since the same AT-SPI role can map to
// different AX roles by its parent and states. This costs a parent lookup, up to two roles and one
// set of states, so read() builds it once and passes it on.
RoleContext contextOf(AtspiAccessible* a) {
    RoleContext c;
    c.role = roleOf(a);
    if (auto parent = parentOf(a)) {
        c.parentRole = roleOf(parent.get());
        c.topLevel = c.parentRole == ATSPI_ROLE_APPLICATION;
    }
    States states(a);
    c.editable = states.has(ATSPI_STATE_EDITABLE);
    c.multiLine = states.has(ATSPI_STATE_MULTI_LINE);
    c.indeterminate = states.has(ATSPI_STATE_INDETERMINATE);
    return c;
}

template <class Iface> using IfaceGetter = Iface* (*)(AtspiAccessible*);
// libatspi's interface getters return a new reference or null. The holder releases the reference,
// and an empty holder means that the element lacks the interface.
template <class Iface> std::unique_ptr<Iface, GObjectDeleter> iface(AtspiAccessible* a, IfaceGetter<Iface> get) {
    return std::unique_ptr<Iface, GObjectDeleter>(get(a));
}

bool isTextInput(const RoleContext& c) {
    auto names = roleNames(c);
    return names.role == AX::TextField || names.role == AX::TextArea;
}

// The actions' names. Action.GetActions would give them in one round trip, but
// it returns the localized names, which differ with the application's language.
AXResult<std::vector<std::string>> actionsOf(AtspiAccessible* a, bool withKeyBindings = false,
                                             const Fetched* fetched = nullptr) {
    using R = AXResult<std::vector<std::string>>;
    // The fetched list holds action names, so it cannot serve a call that asks for key bindings.
    if (fetched && fetched->actionNames && !withKeyBindings) return R::ok(*fetched->actionNames);
    auto action = iface<AtspiAction>(a, atspi_accessible_get_action_iface);
    // An element without the Action interface has no actions, which is a success with an empty
    // list and not an error.
    if (!action) return R::ok({});
    GError* error = nullptr;
    int count = atspi_action_get_n_actions(action.get(), &error);
    if (error) return R::fail(resultCode(error, busOf(a)));
    std::vector<std::string> out;
    for (int i = 0; i < std::min(count, 64); ++i) {
        gchar* text = withKeyBindings ? atspi_action_get_key_binding(action.get(), i, &error)
                                      : atspi_action_get_action_name(action.get(), i, &error);
        if (error) return R::fail(resultCode(error, busOf(a)));
        // A missing name is kept as an empty string: performAction() looks for its action in this
        // list and passes the position on as the AT-SPI index, so leaving an entry out would shift
        // the ones after it.
        out.push_back(text ? text : "");
        g_free(text);
    }
    return R::ok(std::move(out));
}

std::optional<std::string> textOf(AtspiAccessible* a, int& code) {
    auto text = iface<AtspiText>(a, atspi_accessible_get_text_iface);
    if (!text) {
        code = ax_error::attributeUnsupported;
        return std::nullopt;
    }
    GError* error = nullptr;
    gchar* contents = atspi_text_get_text(text.get(), 0, -1, &error);
    if (!error && (!contents || !*contents)) {
        // GTK 4 answers "" for the end offset -1: ask for the counted length.
        int count = atspi_text_get_character_count(text.get(), &error);
        if (!error && count > 0) {
            g_free(contents);
            contents = atspi_text_get_text(text.get(), 0, count, &error);
        }
    }
    if (error) {
        code = resultCode(error, busOf(a));
        return std::nullopt;
    }
    code = ax_error::success;
    std::string out = contents ? contents : "";
    g_free(contents);
    // With the padding left in, text that was just written would not compare equal to what is read
    // back in setAttributeValue().
    return withoutSurrogatePadding(std::move(out));
}

// Depth-first search over showing descendants, bounded.
Owned findDescendant(AtspiAccessible* root, const std::function<bool(AtspiAccessible*)>& match, int maxDepth) {
    int visited = 0;
    std::function<Owned(AtspiAccessible*, int)> walk = [&](AtspiAccessible* node, int depth) -> Owned {
        // `visited` is shared by all branches, so the limit holds for the whole search and not for
        // one subtree. Reaching it looks the same as finding nothing.
        if (++visited > searchNodeLimit || depth > maxDepth) return nullptr;
        int code;
        for (auto& child : childrenOf(node, code)) {
            // A child is matched before its SHOWING state is looked at: a match that is not
            // showing is still returned, only the descent into such a child is skipped. The root
            // itself is not tested, which focusedIn() relies on to pass over the window.
            if (match(child.get())) return std::move(child);
            if (!States(child.get()).has(ATSPI_STATE_SHOWING)) continue;
            if (auto found = walk(child.get(), depth + 1)) return found;
        }
        return nullptr;
    };
    return walk(root, 0);
}

// Asks the Collection interface first, which lets the application do the search in one request,
// and walks the tree element by element when that is absent, fails or finds nothing but the
// window. Null when no element inside has the focus.
Owned focusedIn(AtspiAccessible* window) {
    if (auto collection = iface<AtspiCollection>(window, atspi_accessible_get_collection_iface)) {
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
            // Two matches are enough: if one is the window itself, the other lies inside it. Each
            // match comes with a reference, so the one kept passes it to `found` and the others
            // are released here; g_array_free frees only the array.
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
    return findDescendant(window, [](AtspiAccessible* a) { return States(a).has(ATSPI_STATE_FOCUSED); }, 64);
}

// Signal 0 sends nothing and only tests whether the process exists; EPERM means that it exists but
// may not be signalled. The test for pid > 0 is needed because kill() reads 0 and negative numbers
// as process groups.
bool processAlive(Pid pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

// Takes over the caller's reference: pass release() of an Owned or a fresh g_object_ref(), not a
// borrowed pointer, or the object is released once too often.
Value elementValue(AtspiAccessible* owned, AtspiElement::Kind kind = AtspiElement::Kind::plain) {
    return Value(Element(std::make_shared<AtspiElement>(owned, kind)));
}

}  // namespace

std::optional<Pid> processId(AtspiAccessible* accessible) {
    // Callers such as check() and applications() already run under this lock, so the mutex must
    // let the same thread lock it again.
    AtspiLock lock(atspiMutex());
    // One entry per bus name, since a connection belongs to one process for as long as it lasts.
    // The map is shared by all calls and guarded by the lock above. A failed request is not
    // entered, so it is asked again next time.
    static auto* pids = new std::map<std::string, Pid>;
    std::string bus = busOf(accessible);
    if (auto it = pids->find(bus); it != pids->end()) return it->second;
    GError* error = nullptr;
    guint pid = atspi_accessible_get_process_id(accessible, &error);
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    (*pids)[bus] = Pid(pid);
    return Pid(pid);
}

// Takes over `owned`. Bus name and path are copied once, so comparing and hashing elements later
// needs no request and works even after the application has gone.
AtspiElement::AtspiElement(AtspiAccessible* owned, Kind k)
    : object(owned, GObjectDeleter{}), bus(busOf(owned)), path(pathOf(owned)), kind(k) {}

// Must agree with equals(): a missing element is known by its pid alone, any other by bus name,
// path and kind. The kind keeps a submenu item and its synthesized menu apart, since both hold the
// same accessible object.
uint64_t AtspiElement::hash() const {
    if (kind == Kind::missing) return std::hash<int64_t>()(pid) ^ 0x9e3779b97f4a7c15ull;
    return std::hash<std::string>()(bus) * 31 + std::hash<std::string>()(path) + uint64_t(kind);
}

bool AtspiElement::equals(const ElementRef& other) const {
    auto* o = dynamic_cast<const AtspiElement*>(&other);
    if (!o || o->kind != kind) return false;
    if (kind == Kind::missing) return pid == o->pid;
    return bus == o->bus && path == o->path;
}

// ---- trust ----

bool AtspiAccessibility::isProcessTrusted() {
    if (!startAtspi()) return false;
    AtspiLock lock(atspiMutex());
    Owned desktop(atspi_get_desktop(0));
    if (!desktop) return false;
    GError* error = nullptr;
    // The count is not used. The request only shows whether the accessibility bus answers.
    atspi_accessible_get_child_count(desktop.get(), &error);
    if (error) {
        g_error_free(error);
        return false;
    }
    return true;
}

// No question is put to the user here: accessibility is switched on for the session and the test
// is run straight after.
bool AtspiAccessibility::isProcessTrustedWithPrompt() {
    enableSessionAccessibility();
    return isProcessTrusted();
}

// ---- applications ----

std::vector<std::pair<Pid, std::shared_ptr<AtspiAccessible>>> AtspiAccessibility::applications() {
    std::vector<std::pair<Pid, std::shared_ptr<AtspiAccessible>>> out;
    if (!startAtspi()) return out;
    AtspiLock lock(atspiMutex());
    pumpEvents();
    Owned desktop(atspi_get_desktop(0));
    if (!desktop) return out;
    int code;
    for (auto& app : childrenOf(desktop.get(), code)) {
        auto pid = processId(app.get());
        // The desktop can still list an application whose process has ended. Such entries, and
        // those whose process cannot be found out, are left out.
        if (!pid || !processAlive(*pid)) continue;
        out.emplace_back(*pid, std::shared_ptr<AtspiAccessible>(app.release(), GObjectDeleter{}));
    }
    return out;
}

// True at the first child that has a window's role and is not one of the unshown pop-up frames. A
// failed listing gives no children and so counts as no windows.
bool AtspiAccessibility::hasWindows(AtspiAccessible* application) {
    AtspiLock lock(atspiMutex());
    int code;
    for (auto& child : childrenOf(application, code))
        if (isWindowRole(roleOf(child.get())) && !isPhantomWindow(child.get())) return true;
    return false;
}

// Goes through the running applications and takes the first with this pid. When there is none, the
// result is a `missing` element that carries only the pid: this call does not fail, but later ones
// on that element do, with invalidUIElement from check().
Element AtspiAccessibility::applicationElement(Pid pid) {
    for (auto& [appPid, app] : applications()) {
        if (appPid != pid) continue;
        AtspiLock lock(atspiMutex());
        // The element needs a reference of its own, because the list being looped over drops its
        // references when the function returns.
        return Element(std::make_shared<AtspiElement>(static_cast<AtspiAccessible*>(g_object_ref(app.get())),
                                                      AtspiElement::Kind::plain));
    }
    return Element(std::make_shared<AtspiElement>(pid));
}

// ---- reads ----

int AtspiAccessibility::check(const AtspiElement& e) {
    // The order matters: the tests that need no request come first, and the hung test stands
    // before the state read, which may send a request to an application that does not answer.
    if (e.kind == AtspiElement::Kind::missing || !e.object) return ax_error::invalidUIElement;
    if (!startAtspi()) return ax_error::apiDisabled;
    pumpEvents();
    if (isHung(e.bus)) return ax_error::cannotComplete;
    if (States(e.object.get()).has(ATSPI_STATE_DEFUNCT)) return ax_error::invalidUIElement;
    // The cache may still answer for an application that has quit.
    if (auto pid = processId(e.object.get()); pid && !processAlive(*pid)) return ax_error::invalidUIElement;
    // Callers write `if (int code = check(...))`, so success has to be zero.
    return ax_error::success;
}

namespace {
// Coordinates are widened to double before abs(), because the absolute value of the smallest int
// does not fit an int. Example: x = -2147483648 gives nullopt, while x = -1920, a screen to the
// left, is kept. A size of 0 by 0 is kept too, and the Hidden attribute depends on that for GTK 4.
std::optional<Rect> screenRect(int x, int y, int width, int height) {
    // GTK reports G_MININT for widgets scrolled out of view, and -1 sizes for unrealised ones.
    if (std::abs(double(x)) > 1e6 || std::abs(double(y)) > 1e6 || width < 0 || height < 0) return std::nullopt;
    return Rect{double(x), double(y), double(width), double(height)};
}
}  // namespace

namespace {
// An element's name as a person reads it (see readableText).
std::optional<std::string> readableName(AtspiAccessible* a) {
    // A failed request leaves the name null and gives nullopt, just as a name in which
    // readableText() finds nothing to show.
    gchar* name = atspi_accessible_get_name(a, nullptr);
    std::optional<std::string> out;
    if (name) out = readableText(name);
    g_free(name);
    return out;
}

// The name of a pop-up button's chosen option: what its Selection interface
// (or that of its list) holds, else the first SELECTED item among its
// children and theirs. Browsers give the box itself only U+FFFC as text.
std::optional<std::string> selectedOptionName(AtspiAccessible* combo) {
    int code;
    std::vector<Owned> lists;
    for (auto& child : childrenOf(combo, code)) lists.push_back(std::move(child));
    // The box itself is asked first, then its lists. These are bare pointers, so `lists` must stay
    // alive and unchanged while they are in use.
    std::vector<AtspiAccessible*> holders{combo};
    for (auto& list : lists) holders.push_back(list.get());
    for (AtspiAccessible* holder : holders) {
        // An interface pointer from libatspi is the accessible object itself with one more
        // reference, so it can be held as an Owned and cast back for the calls.
        Owned selection(reinterpret_cast<AtspiAccessible*>(atspi_accessible_get_selection_iface(holder)));
        if (!selection) continue;
        auto* iface = reinterpret_cast<AtspiSelection*>(selection.get());
        GError* error = nullptr;
        if (atspi_selection_get_n_selected_children(iface, &error) > 0 && !error) {
            Owned chosen(atspi_selection_get_selected_child(iface, 0, &error));
            if (chosen && !error) {
                if (auto name = readableName(chosen.get())) return name;
            }
        }
        if (error) g_error_free(error);
    }
    constexpr int scanned = 500;
    int count = 0;
    for (auto& list : lists) {
        for (auto& option : childrenOf(list.get(), code)) {
            // The count runs over all lists together. Past 500 options the search ends without a
            // name instead of asking for the states of every entry in a very long list.
            if (++count > scanned) return std::nullopt;
            if (States(option.get()).has(ATSPI_STATE_SELECTED)) return readableName(option.get());
        }
    }
    return std::nullopt;
}
}  // namespace

namespace {
// The options of a pop-up button: the children of its list (or menu) child,
// at most 500, with the list each belongs to.
struct Option {
    // A reference of its own, so the option can still be chosen through its list after the loop in
    // optionsOf() has moved on.
    Owned list;
    // Counted from 0 anew in each list, as atspi_selection_select_child() is given it.
    int index;
    Owned element;
};
std::vector<Option> optionsOf(AtspiAccessible* combo) {
    std::vector<Option> out;
    int code;
    for (auto& list : childrenOf(combo, code)) {
        int index = 0;
        for (auto& option : childrenOf(list.get(), code)) {
            if (out.size() >= 500) return out;
            out.push_back({Owned(static_cast<AtspiAccessible*>(g_object_ref(list.get()))), index++, std::move(option)});
        }
    }
    return out;
}

// The pop-up button that `option` is an option of (its grandparent), if any.
Owned comboOf(AtspiAccessible* option) {
    auto list = parentOf(option);
    if (!list) return nullptr;
    auto combo = parentOf(list.get());
    if (!combo || roleOf(combo.get()) != ATSPI_ROLE_COMBO_BOX) return nullptr;
    return combo;
}

// Waits up to half a second for the pop-up button to show `wanted` as its
// choice: browsers apply a choice after they have answered the request.
bool showsChoice(AtspiAccessible* combo, const std::optional<std::string>& wanted) {
    // Eleven reads with ten pauses of 50 ms. The first read comes before any pause, so a choice
    // that is applied at once costs no wait.
    for (int attempt = 0;; ++attempt) {
        if (selectedOptionName(combo) == wanted) return true;
        if (attempt == 10) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pumpEvents();
    }
}

// Chooses an option through its list's Selection interface.
bool selectThroughList(const Option& option) {
    AtspiSelection* selection = atspi_accessible_get_selection_iface(option.list.get());
    if (!selection) return false;
    GError* error = nullptr;
    // True says only that the list accepted the request. Whether the box took the choice is for
    // showsChoice() to tell, and callers ask it afterwards.
    bool done = atspi_selection_select_child(selection, option.index, &error);
    if (error) {
        g_error_free(error);
        done = false;
    }
    g_object_unref(selection);
    return done;
}
}  // namespace

// The element's frame in screen coordinates, by two routes. GTK 4 is asked for coordinates within
// its window, and the X11 window's origin is added: an element at (10, 20) in a window at (300,
// 200) gives (310, 220). Other toolkits are asked for screen coordinates directly, from the
// read-ahead when it has them.
AXResult<Rect> AtspiAccessibility::extents(const AtspiElement& e) {
    AtspiAccessible* a = e.object.get();
    if (toolkitOf(e).gtk4) {
        auto component = iface<AtspiComponent>(a, atspi_accessible_get_component_iface);
        if (!component) return AXResult<Rect>::fail(ax_error::attributeUnsupported);
        GError* error = nullptr;
        AtspiRect* r = atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_WINDOW, &error);
        if (error) return AXResult<Rect>::fail(resultCode(error, e.bus));
        auto rect = screenRect(r->x, r->y, r->width, r->height);
        g_free(r);
        auto origin = windowOrigin(a);
        // Without an origin the frame would still be relative to the window and be taken for a
        // place on the screen, so no value is given instead.
        if (!rect || !origin) return AXResult<Rect>::fail(ax_error::noValue);
        rect->x += origin->x;
        rect->y += origin->y;
        return AXResult<Rect>::ok(*rect);
    }
    std::array<int, 4> v;
    if (auto* fetched = readAhead().lookup(a, FetchKind::extents); fetched && fetched->extents) {
        v = *fetched->extents;
    } else {
        auto component = iface<AtspiComponent>(a, atspi_accessible_get_component_iface);
        if (!component) return AXResult<Rect>::fail(ax_error::attributeUnsupported);
        GError* error = nullptr;
        AtspiRect* r = atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, &error);
        if (error) return AXResult<Rect>::fail(resultCode(error, e.bus));
        v = {r->x, r->y, r->width, r->height};
        g_free(r);
        // The position's extents answer the size asked right after.
        readAhead().entry(a).extents = v;
    }
    auto rect = screenRect(v[0], v[1], v[2], v[3]);
    if (!rect) return AXResult<Rect>::fail(ax_error::noValue);
    return AXResult<Rect>::ok(*rect);
}

AXResult<Value> AtspiAccessibility::copyAttributeValue(const Element& element, std::string_view attribute) {
    auto* e = element.as<AtspiElement>();
    if (!e) return AXResult<Value>::fail(ax_error::invalidUIElement);
    AtspiLock lock(atspiMutex());
    if (int code = check(*e)) return AXResult<Value>::fail(code);
    return read(*e, attribute);
}

namespace {
// What finds a top-level element's X11 window: its process and its title.
struct WindowKey {
    Pid pid;
    // Left empty for an untitled window, so the search is told that there is no title instead of
    // being given an empty one to match.
    std::optional<std::string> title;
};
std::optional<WindowKey> windowKeyOf(AtspiAccessible* window) {
    auto pid = processId(window);
    if (!pid) return std::nullopt;
    gchar* name = atspi_accessible_get_name(window, nullptr);
    WindowKey key{*pid, std::nullopt};
    if (name && *name) key.title = name;
    g_free(name);
    return key;
}

}  // namespace

AtspiAccessibility::Toolkit AtspiAccessibility::toolkitOf(const AtspiElement& element) {
    // Kept per bus name, so per application: finding it out takes up to three requests, and many
    // reads ask for it.
    if (auto known = toolkits_.find(element.bus); known != toolkits_.end()) return known->second;
    // Name and version are properties of the application object, not of its elements.
    GError* error = nullptr;
    Owned application(atspi_accessible_get_application(element.object.get(), &error));
    // Each request is sent only when the one before it went well, so an error that is already set
    // is not passed into another call.
    gchar* name = application && !error ? atspi_accessible_get_toolkit_name(application.get(), &error) : nullptr;
    gchar* version = application && !error ? atspi_accessible_get_toolkit_version(application.get(), &error) : nullptr;
    std::string toolkitName = name ? name : "", toolkitVersion = version ? version : "";
    g_free(name);
    g_free(version);
    if (error || !application) {  // not remembered: asked again next time
        if (error) g_error_free(error);
        return {};
    }
    Toolkit toolkit;
    // Gecko counts in UTF-16 units too: it pads each character beyond the
    // BMP with a U+FEFF in the text it gives (see withoutSurrogatePadding).
    toolkit.utf16 = toolkitName == "Qt" || toolkitName == "Gecko";
    // rfind() with position 0 tests only the start of the text: "4.8.3" passes, "3.24" does not.
    toolkit.gtk4 = (toolkitName == "GTK" || toolkitName == "gtk") && toolkitVersion.rfind("4.", 0) == 0;
    toolkit.gecko = toolkitName == "Gecko";
    toolkits_[element.bus] = toolkit;
    return toolkit;
}

// The name for the Title attribute, from the read-ahead or by request. `code` is written only when
// the result is nullopt, so callers must not look at it after a success. An empty name is a valid
// answer, except that for GTK 4 gtk4Name() decides what is shown.
std::optional<std::string> AtspiAccessibility::nameOf(const AtspiElement& e, int& code) {
    AtspiAccessible* a = e.object.get();
    std::string name;
    if (auto known = fetchedText(a, &Fetched::name)) {
        name = *known;
    } else {
        GError* error = nullptr;
        gchar* text = atspi_accessible_get_name(a, &error);
        if (error) {
            code = resultCode(error, e.bus);
            g_free(text);
            return std::nullopt;
        }
        name = text ? text : "";
        g_free(text);
    }
    if (toolkitOf(e).gtk4) {
        auto shown = gtk4Name(name);
        if (!shown) code = ax_error::noValue;
        return shown;
    }
    return name;
}

std::optional<Point> AtspiAccessibility::windowOrigin(AtspiAccessible* a) {
    // Without an X11 connection there is no way to place a window, so GTK 4 elements then have no
    // frame.
    if (!x11_) return std::nullopt;
    // The ancestor whose parent is the application: the application's only
    // window when it has one, else found by walking up (a request each step).
    Owned top;
    GError* error = nullptr;
    Owned application(atspi_accessible_get_application(a, &error));
    if (error) g_error_free(error);
    if (application) {
        int code;
        auto windows = childrenOf(application.get(), code);
        if (windows.size() == 1) top = std::move(windows.front());
    }
    if (!top) {
        top.reset(static_cast<AtspiAccessible*>(g_object_ref(a)));
        // The bound ends the climb even when parents lead round in a circle. A parent that cannot
        // be read ends it too, and the element reached so far is taken as the window.
        for (int depth = 0; depth < 200; ++depth) {
            auto parent = parentOf(top.get());
            if (!parent || roleOf(parent.get()) == ATSPI_ROLE_APPLICATION) break;
            top = std::move(parent);
        }
    }
    std::string key = busOf(top.get()) + "\n" + pathOf(top.get());
    // An origin is reused for 300 ms, so reading the frames of many elements in one window does
    // not search X11 for each. The price is that a window being moved may give its old place for
    // that long. The key joins bus name and path because paths repeat between applications.
    auto now = std::chrono::steady_clock::now();
    if (auto known = origins_.find(key);
        known != origins_.end() && now - known->second.read < std::chrono::milliseconds(300))
        return known->second.point;
    auto windowKey = windowKeyOf(top.get());
    if (!windowKey) return std::nullopt;
    // The AT-SPI lock is already held and the X11 one is taken inside it, here and in
    // raiseWindow(). Taking the two in the other order elsewhere could make two threads wait for
    // each other.
    std::lock_guard xlock(x11_->mutex);
    auto window = x11_->findWindow(windowKey->pid, windowKey->title, std::nullopt);
    if (!window) return std::nullopt;
    auto frame = x11_->windowFrame(*window);
    if (!frame) return std::nullopt;
    // Nothing removes the entries of closed windows, so the map is emptied once it holds more than
    // 64; the next reads fill it again.
    if (origins_.size() > 64) origins_.clear();
    origins_[key] = {Point{frame->x, frame->y}, now};
    return Point{frame->x, frame->y};
}

// Expects the lock to be held and check() to have passed, as copyAttributeValue() sees to. The
// first branch that fits answers, so their order is part of the behaviour: the synthesized menu
// comes before all others, and an attribute that no branch knows ends as attributeUnsupported.
AXResult<Value> AtspiAccessibility::read(const AtspiElement& e, std::string_view attribute) {
    using R = AXResult<Value>;
    AtspiAccessible* a = e.object.get();
    const bool menu = e.kind == AtspiElement::Kind::menu;

    // This element and its submenu item hold the same accessible object. Its parent is therefore
    // that object again as a plain element, and its children are the item's own children. Other
    // attributes are refused, because the shared object would answer them for the item.
    if (menu) {  // the synthesized menu level of a GTK 3 submenu item
        if (attribute == AX::Role) return R::ok(AX::Menu);
        if (attribute == AX::Parent) return R::ok(elementValue(static_cast<AtspiAccessible*>(g_object_ref(a))));
        if (attribute == AX::Enabled) return R::ok(true);
        if (attribute == AX::Hidden) {  // a closed submenu: none of its items is showing
            int code;
            for (auto& child : childrenOf(a, code))
                if (States(child.get()).has(ATSPI_STATE_SHOWING)) return R::ok(false);
            return R::ok(true);
        }
        if (attribute == AX::Children || attribute == AX::VisibleChildren) {
            int code;
            ValueList list;
            for (auto& child : childrenOf(a, code)) list.push_back(elementValue(child.release()));
            if (code) return R::fail(code);
            return R::ok(Value(std::move(list)));
        }
        return R::fail(ax_error::attributeUnsupported);
    }

    // Attributes that do not depend on the role come first: the role needs the parent.
    if (attribute == AX::Enabled) {
        // GTK 4 marks a usable widget SENSITIVE and never ENABLED; GTK 3 and Qt set both.
        States states(a);
        return R::ok(states.has(ATSPI_STATE_ENABLED) || states.has(ATSPI_STATE_SENSITIVE));
    }
    if (attribute == AX::Focused) return R::ok(States(a).has(ATSPI_STATE_FOCUSED));
    // What a person cannot see: a hidden toolbar, dock, page or popover (not
    // VISIBLE), and a closed menu (not SHOWING; the synthesized level of a
    // submenu item answers above). SHOWING is not asked of other elements:
    // GTK 3 drops it for widgets scrolled out of view without telling anyone,
    // so a cached answer would hide what scrolling brought in; their frames
    // decide instead. Menus are still read through the menu bar.
    if (attribute == AX::Hidden) {
        States states(a);
        if (!states.has(ATSPI_STATE_VISIBLE)) return R::ok(true);
        AtspiRole role = roleOf(a);
        if (toolkitOf(e).gtk4) {
            // GTK 4.8 keeps VISIBLE on the pages of a stack that are not shown
            // and on unrevealed bars, and sets SHOWING on windows only; what
            // it has not placed on screen has no size.
            if (isWindowRole(role) && contextOf(a).topLevel) return R::ok(false);
            // Only a frame of exactly 0 by 0 counts as hidden. One that cannot be read does not,
            // and neither does an element 0 wide and 20 high.
            auto rect = extents(e);
            return R::ok(rect.succeeded() && rect.value->width == 0 && rect.value->height == 0);
        }
        // ATSPI_ROLE_MENU stands both for a menu and for an item that opens one, so the AX role
        // has to tell them apart. Only the menu is hidden while closed; its item stays in view.
        bool menu = role == ATSPI_ROLE_POPUP_MENU ||
                    (role == ATSPI_ROLE_MENU && roleNames(contextOf(a)).role == AX::Menu);
        // Gecko's page containers are the other exception that is judged by SHOWING. The same
        // roles in other toolkits are not, for the reason given above.
        bool page = toolkitOf(e).gecko && (role == ATSPI_ROLE_SCROLL_PANE || role == ATSPI_ROLE_INTERNAL_FRAME ||
                                           role == ATSPI_ROLE_DOCUMENT_WEB || role == ATSPI_ROLE_DOCUMENT_FRAME);
        return R::ok((menu || page) && !states.has(ATSPI_STATE_SHOWING));
    }
    if (attribute == AX::Selected) return R::ok(States(a).has(ATSPI_STATE_SELECTED));
    // A page still loading: the settle waits longer for a busy web area.
    if (attribute == AX::ElementBusy) return R::ok(States(a).has(ATSPI_STATE_BUSY));
    if (attribute == AX::WebAccessibilityNotice) {
        if (roleOf(a) != ATSPI_ROLE_APPLICATION) return R::fail(ax_error::attributeUnsupported);
        auto pid = processId(a);
        // noValue means that there is nothing to tell: the process is unknown, it does not run
        // Chromium, or it was started with the switch.
        if (!pid || webEngineOfProcess(*pid) != WebEngine::chromium || startedWithAccessibilitySwitch(*pid))
            return R::fail(ax_error::noValue);
        return R::ok(std::string(
            "this application is built on Chromium and was started without " + std::string(chromiumAccessibilitySwitch) +
            ", so its web pages are not shown here (only its own controls are); quit it and start it again with "
            "launch_app, which adds that switch"));
    }
    if (attribute == AX::Description) {
        if (auto known = fetchedText(a, &Fetched::description)) return R::ok(*known);
        GError* error = nullptr;
        gchar* description = atspi_accessible_get_description(a, &error);
        if (error) return R::fail(resultCode(error, e.bus));
        std::string out = description ? description : "";
        g_free(description);
        return R::ok(out);
    }
    if (attribute == AX::Help) return R::fail(ax_error::attributeUnsupported);
    if (attribute == AX::Position || attribute == AX::Size || attribute == AX::Frame) {
        auto r = extents(e);
        if (!r.succeeded()) return R::fail(r.code);
        if (attribute == AX::Position) return R::ok(Point{r.value->x, r.value->y});
        if (attribute == AX::Size) return R::ok(Size{r.value->width, r.value->height});
        return R::ok(*r.value);
    }

    RoleContext context = contextOf(a);
    AtspiRole role = AtspiRole(context.role);
    // A role request that failed is taken as the element being gone. The test stands before
    // roleNames(), so no AX role is made up for it.
    if (role == ATSPI_ROLE_INVALID) return R::fail(ax_error::invalidUIElement);
    RoleNames roleName = roleNames(context);

    if (attribute == AX::Role) return R::ok(roleName.role);
    if (attribute == AX::Subrole) {
        if (roleName.subrole) return R::ok(*roleName.subrole);
        return R::fail(ax_error::noValue);
    }
    if (attribute == AX::RoleDescription) {
        gchar* name = atspi_accessible_get_localized_role_name(a, nullptr);
        std::string out = name ? name : "";
        g_free(name);
        return R::ok(out);
    }
    if (attribute == AX::Title) {
        // Static text carries its words in AXValue, as labels do elsewhere.
        if (roleName.role == AX::StaticText) return R::fail(ax_error::noValue);
        int code;
        if (auto name = nameOf(e, code)) return R::ok(*name);
        return R::fail(code);
    }
    if (attribute == AX::Expanded) {
        States states(a);
        // Unsupported and not false for an element that cannot expand: closedMenu() in the menu
        // code takes an answer here as final and looks at the menu child only when there is none.
        if (!states.has(ATSPI_STATE_EXPANDABLE)) return R::fail(ax_error::attributeUnsupported);
        return R::ok(states.has(ATSPI_STATE_EXPANDED));
    }
    if (attribute == AX::Minimized || attribute == AX::Main) {
        if (roleName.role != AX::Window) return R::fail(ax_error::attributeUnsupported);
        return R::ok(States(a).has(attribute == AX::Minimized ? ATSPI_STATE_ICONIFIED : ATSPI_STATE_ACTIVE));
    }
    if (attribute == AX::Value) {
        // Tested before everything else, so that no branch below can hand out the contents of a
        // secure field.
        if (roleName.subrole == AX::SecureTextField) return R::fail(ax_error::noValue);
        if (role == ATSPI_ROLE_CHECK_BOX || role == ATSPI_ROLE_RADIO_BUTTON || role == ATSPI_ROLE_TOGGLE_BUTTON ||
            role == ATSPI_ROLE_CHECK_MENU_ITEM || role == ATSPI_ROLE_RADIO_MENU_ITEM) {
            States states(a);
            // Tested before CHECKED, so a mixed box gives 2 whatever its other states say.
            // Otherwise CHECKED or PRESSED gives 1, since a toggle button reports being pressed
            // where a check box reports being checked. The toggle code reads these numbers as "1"
            // and "0".
            if (states.has(ATSPI_STATE_INDETERMINATE)) return R::ok(int64_t(2));
            return R::ok(int64_t(states.has(ATSPI_STATE_CHECKED) || states.has(ATSPI_STATE_PRESSED) ? 1 : 0));
        }
        // What is typed into is shown exactly; other text as a person reads it:
        // without the characters that stand for embedded children (U+FFFC),
        // none when nothing is left or it only repeats the element's name.
        const bool typedInto = roleName.role == AX::TextField || roleName.role == AX::TextArea ||
                               roleName.role == AX::ComboBox || States(a).has(ATSPI_STATE_EDITABLE);
        auto shown = [&](const std::string& text) -> R {
            if (typedInto) return R::ok(text);
            auto readable = readableText(text);
            if (!readable) return R::fail(ax_error::noValue);
            // Example: a button named "Save" whose text is also "Save" has no value. Static text
            // is exempt, because its Title is refused above and its words would otherwise appear
            // nowhere.
            if (roleName.role != AX::StaticText) {
                int nameCode;
                if (nameOf(e, nameCode) == readable) return R::fail(ax_error::noValue);
            }
            return R::ok(*readable);
        };
        if (role == ATSPI_ROLE_COMBO_BOX && !typedInto) {
            // When no chosen option is found, the box is not given up: the branches below still
            // try its value and its text.
            if (auto option = selectedOptionName(a)) return R::ok(*option);
        }
        // Text is fetched only for elements without the Value interface.
        if (const Fetched* fetched = readAhead().lookup(a, FetchKind::values)) {
            // Scroll bars are left to the request below, which also reads the minimum and maximum
            // needed to work out a position from 0 to 1.
            if (fetched->currentValue && role != ATSPI_ROLE_SCROLL_BAR) return R::ok(*fetched->currentValue);
            // GTK 4 reads "" for the whole text: ask again with the counted length.
            if (fetched->text && (!fetched->text->empty() || !toolkitOf(e).gtk4)) return shown(*fetched->text);
        }
        if (auto value = iface<AtspiValue>(a, atspi_accessible_get_value_iface)) {
            GError* error = nullptr;
            double current = atspi_value_get_current_value(value.get(), &error);
            if (error) return R::fail(resultCode(error, e.bus));
            if (role == ATSPI_ROLE_SCROLL_BAR) {
                double min = atspi_value_get_minimum_value(value.get(), nullptr);
                double max = atspi_value_get_maximum_value(value.get(), nullptr);
                // Example: 50 in a range of 0 to 200 gives 0.25. When the range is empty the
                // division would be by zero, so the answer is 0.
                return R::ok(max > min ? (current - min) / (max - min) : 0.0);
            }
            return R::ok(current);
        }
        int code;
        if (auto text = textOf(a, code)) return shown(*text);
        if (roleName.role == AX::StaticText) {  // a label without the text interface
            if (auto name = nameOf(e, code)) return R::ok(*name);
            return R::fail(code);
        }
        return R::fail(code);
    }
    if (attribute == AX::NumberOfCharacters || attribute == AX::SelectedText || attribute == AX::SelectedTextRange) {
        int code;
        auto text = textOf(a, code);
        if (!text) return R::fail(code);
        // Lengths and ranges are given in UTF-16 units, so a character beyond the BMP counts as
        // two.
        if (attribute == AX::NumberOfCharacters) return R::ok(utf16Length(*text));
        auto textIface = iface<AtspiText>(a, atspi_accessible_get_text_iface);
        GError* error = nullptr;
        int64_t start = 0, end = 0;
        int selections = atspi_text_get_n_selections(textIface.get(), &error);
        if (error) return R::fail(resultCode(error, e.bus));
        if (selections > 0) {
            AtspiRange* range = atspi_text_get_selection(textIface.get(), 0, &error);
            if (error) return R::fail(resultCode(error, e.bus));
            // The two ends are put in order, so the length worked out below cannot be negative
            // even if they arrive swapped.
            start = std::min(range->start_offset, range->end_offset);
            end = std::max(range->start_offset, range->end_offset);
            g_free(range);
        } else {
            // With nothing selected the answer is an empty range at the caret, which tells the
            // caller where typing would go.
            start = end = atspi_text_get_caret_offset(textIface.get(), &error);
            if (error) return R::fail(resultCode(error, e.bus));
        }
        const bool utf16 = countsUtf16(e);
        // The toolkit's offsets are code points unless it counts UTF-16 units itself; the answer
        // is in UTF-16 units either way. Example: after one character beyond the BMP a code point
        // offset of 1 becomes 2, while Qt already says 2.
        int64_t from = utf16 ? start : utf16Offset(*text, start), to = utf16 ? end : utf16Offset(*text, end);
        if (attribute == AX::SelectedTextRange) return R::ok(Range{from, to - from});
        // Placed after the range has been answered: a secure field tells where its selection lies
        // but not what it contains.
        if (roleName.subrole == AX::SecureTextField) return R::fail(ax_error::noValue);
        // Uses start and end, not from and to, because the request must count as the toolkit does.
        gchar* selected = atspi_text_get_text(textIface.get(), int(start), int(end), &error);
        if (error) return R::fail(resultCode(error, e.bus));
        std::string out = selected ? selected : "";
        g_free(selected);
        return R::ok(out);
    }
    if (attribute == AX::Children || attribute == AX::VisibleChildren) {
        // An item that owns a submenu shows it as one AXMenu child.
        if (role == ATSPI_ROLE_MENU && roleName.role != AX::Menu) {
            // The item's children are not listed here but one level down, by the menu element that
            // is made from the same object. An item without children gets no menu element, so
            // ownsSubmenu() in the menu code says false for it.
            GError* error = nullptr;
            int count = atspi_accessible_get_child_count(a, &error);
            if (error) return R::fail(resultCode(error, e.bus));
            if (count == 0) return R::ok(Value(ValueList{}));
            return R::ok(Value(
                ValueList{elementValue(static_cast<AtspiAccessible*>(g_object_ref(a)), AtspiElement::Kind::menu)}));
        }
        if (context.topLevel && isWindowRole(role)) readAhead().verifyChildren(a);
        int code;
        auto children = childrenOf(a, code);
        if (code) return R::fail(code);
        // Must come before the loop below, which releases the pointers out of this vector.
        readAhead().noteChildren(a, children);
        ValueList list;
        for (auto& child : children) list.push_back(elementValue(child.release()));
        return R::ok(Value(std::move(list)));
    }
    if (attribute == AX::Parent) {
        auto parent = parentOf(a);
        if (!parent) return R::fail(ax_error::noValue);
        AtspiRole parentRole = roleOf(parent.get());
        // The counterpart of the Children branch: the parent of an entry in a submenu is the
        // synthesized menu, not the item, so walking up meets the same elements as walking down.
        if (parentRole == ATSPI_ROLE_MENU && roleNames(contextOf(parent.get())).role != AX::Menu)
            return R::ok(elementValue(parent.release(), AtspiElement::Kind::menu));
        return R::ok(elementValue(parent.release()));
    }
    if (attribute == AX::Windows || attribute == AX::MainWindow || attribute == AX::FocusedWindow) {
        if (role != ATSPI_ROLE_APPLICATION) return R::fail(ax_error::attributeUnsupported);
        readAhead().verifyWindows(a);
        int code;
        ValueList list;
        for (auto& child : childrenOf(a, code)) {
            // The same two tests as in hasWindows(), so an application that is said to have
            // windows also lists them.
            if (!isWindowRole(roleOf(child.get())) || isPhantomWindow(child.get())) continue;
            // MainWindow and FocusedWindow give the same answer, the first window that is active.
            // The full list is built only for Windows.
            if (attribute != AX::Windows) {
                if (States(child.get()).has(ATSPI_STATE_ACTIVE)) return R::ok(elementValue(child.release()));
                continue;
            }
            list.push_back(elementValue(child.release()));
        }
        // A failed listing leaves the loop with nothing to look at, so its code must be returned
        // before that is reported as having no value.
        if (code) return R::fail(code);
        if (attribute != AX::Windows) return R::fail(ax_error::noValue);
        return R::ok(Value(std::move(list)));
    }
    if (attribute == AX::FocusedUIElement) {
        std::vector<Owned> windows;
        if (role == ATSPI_ROLE_APPLICATION) {
            int code;
            windows = childrenOf(a, code);
            // Several windows may each hold a FOCUSED element and the first one found wins, so
            // active windows are moved to the front. The others keep their order.
            std::stable_partition(windows.begin(), windows.end(),
                                  [](const Owned& w) { return States(w.get()).has(ATSPI_STATE_ACTIVE); });
        } else {
            // Asked of anything other than an application, the search stays within that element.
            windows.emplace_back(static_cast<AtspiAccessible*>(g_object_ref(a)));
        }
        // Firefox keeps FOCUSED on its window while a field inside has the
        // focus: the element inside wins.
        for (auto& window : windows) {
            if (auto found = focusedIn(window.get()); found && found.get() != window.get())
                return R::ok(elementValue(found.release()));
            if (States(window.get()).has(ATSPI_STATE_FOCUSED)) return R::ok(elementValue(window.release()));
        }
        return R::fail(ax_error::noValue);
    }
    if (attribute == AX::MenuBar) {
        auto isBar = [](AtspiAccessible* x) { return roleOf(x) == ATSPI_ROLE_MENU_BAR; };
        if (role == ATSPI_ROLE_APPLICATION) {
            int code;
            auto windows = childrenOf(a, code);
            // An application with several windows should answer with the menu bar of the one in
            // use, so active windows are searched first.
            std::stable_partition(windows.begin(), windows.end(),
                                  [](const Owned& w) { return States(w.get()).has(ATSPI_STATE_ACTIVE); });
            for (auto& window : windows)
                if (auto bar = findDescendant(window.get(), isBar, 8)) return R::ok(elementValue(bar.release()));
        } else if (auto bar = findDescendant(a, isBar, 8)) {
            return R::ok(elementValue(bar.release()));
        }
        return R::fail(ax_error::noValue);
    }
    if (attribute == AX::VerticalScrollBar || attribute == AX::HorizontalScrollBar) {
        if (role != ATSPI_ROLE_SCROLL_PANE) return R::fail(ax_error::attributeUnsupported);
        auto wanted = attribute == AX::VerticalScrollBar ? ATSPI_STATE_VERTICAL : ATSPI_STATE_HORIZONTAL;
        int code;
        for (auto& child : childrenOf(a, code))
            if (roleOf(child.get()) == ATSPI_ROLE_SCROLL_BAR && States(child.get()).has(wanted))
                return R::ok(elementValue(child.release()));
        return R::fail(ax_error::noValue);
    }
    if (attribute == AX::MenuItemCmdChar || attribute == AX::MenuItemCmdModifiers) {
        auto bindings = actionsOf(a, true);
        if (!bindings.succeeded()) return R::fail(bindings.code);
        // An element may have several bindings, and not each of them need be a shortcut: the first
        // that can be parsed is taken. Both attributes run the same search, so the character and
        // the modifiers come from the same binding.
        for (const auto& binding : *bindings.value) {
            if (auto shortcut = parseKeyBinding(binding)) {
                if (attribute == AX::MenuItemCmdChar) return R::ok(shortcut->character);
                return R::ok(shortcut->modifiers);
            }
        }
        return R::fail(ax_error::noValue);
    }
    if (attribute == AX::MenuItemMarkChar) {
        // Items without a tick answer noValue instead of an empty mark, because the menu listing
        // sets "checked" as soon as any mark can be read.
        if ((role == ATSPI_ROLE_CHECK_MENU_ITEM || role == ATSPI_ROLE_RADIO_MENU_ITEM) &&
            States(a).has(ATSPI_STATE_CHECKED))
            return R::ok("\u2713");
        return R::fail(ax_error::noValue);
    }
    return R::fail(ax_error::attributeUnsupported);
}

AXResult<std::vector<std::string>> AtspiAccessibility::copyActionNames(const Element& element) {
    using R = AXResult<std::vector<std::string>>;
    auto* e = element.as<AtspiElement>();
    if (!e) return R::fail(ax_error::invalidUIElement);
    AtspiLock lock(atspiMutex());
    if (int code = check(*e)) return R::fail(code);
    // The menu element shares its item's object. Without this test it would list the item's
    // actions as its own, while performAction() refuses them.
    if (e->kind == AtspiElement::Kind::menu) return R::ok({});
    auto context = contextOf(e->object.get());
    auto actions = actionsOf(e->object.get(), false, readAhead().lookup(e->object.get(), FetchKind::actions));
    if (!actions.succeeded()) return R::fail(actions.code);
    bool window = roleNames(context).role == AX::Window;
    auto names = actionNames(*actions.value, isTextInput(context), window);
    // GTK 4 lists every action group in reach ("clipboard.copy", "menu.popup")
    // on each element; a window keeps them, its own actions.
    if (!window && toolkitOf(*e).gtk4)
        std::erase_if(names, [](const std::string& name) { return name.find('.') != std::string::npos; });
    return R::ok(std::move(names));
}

// ---- writes ----

AXResult<bool> AtspiAccessibility::isAttributeSettable(const Element& element, std::string_view attribute) {
    using R = AXResult<bool>;
    auto* e = element.as<AtspiElement>();
    if (!e) return R::fail(ax_error::invalidUIElement);
    AtspiLock lock(atspiMutex());
    if (int code = check(*e)) return R::fail(code);
    if (e->kind == AtspiElement::Kind::menu) return R::ok(false);
    AtspiAccessible* a = e->object.get();
    States states(a);
    // Both are needed, since a field can offer the EditableText interface while it is read-only.
    bool editable = iface<AtspiEditableText>(a, atspi_accessible_get_editable_text_iface) &&
                    states.has(ATSPI_STATE_EDITABLE);
    if (attribute == AX::Value) {
        AtspiRole role = roleOf(a);
        // Progress and level bars have the Value interface too but only display a number, so they
        // are ruled out by role.
        bool value = iface<AtspiValue>(a, atspi_accessible_get_value_iface) && role != ATSPI_ROLE_PROGRESS_BAR &&
                     role != ATSPI_ROLE_LEVEL_BAR;
        return R::ok(editable || value);
    }
    if (attribute == AX::SelectedText) return R::ok(editable);
    if (attribute == AX::SelectedTextRange) return R::ok(bool(iface<AtspiText>(a, atspi_accessible_get_text_iface)));
    if (attribute == AX::Focused) return R::ok(states.has(ATSPI_STATE_FOCUSABLE));
    // A window is made the main one through X11, so without that connection the attribute cannot
    // be set.
    if (attribute == AX::Main) return R::ok(roleNames(contextOf(a)).role == AX::Window && x11_);
    return R::ok(false);
}

namespace {
// AT-SPI has no handle for the X11 window, so it is looked up by process and title and then
// activated. Windows of one process that share a title have the same key and cannot be told apart
// by it.
int raiseWindow(X11* x11, AtspiAccessible* window) {
    if (!x11) return ax_error::cannotComplete;
    auto key = windowKeyOf(window);
    if (!key) return ax_error::invalidUIElement;
    std::lock_guard xlock(x11->mutex);
    auto target = x11->findWindow(key->pid, key->title, std::nullopt);
    if (!target) return ax_error::cannotComplete;
    return x11->activate(*target) ? ax_error::success : ax_error::cannotComplete;
}
}  // namespace

int AtspiAccessibility::setAttributeValue(const Element& element, std::string_view attribute, const Value& value) {
    auto* e = element.as<AtspiElement>();
    if (!e) return ax_error::invalidUIElement;
    AtspiLock lock(atspiMutex());
    if (int code = check(*e)) return code;
    if (e->kind == AtspiElement::Kind::menu) return ax_error::attributeUnsupported;
    // Stands before the branches and their early returns, so the read-ahead hears of a possible
    // change even when the write fails part of the way.
    readAhead().changedByUs();
    AtspiAccessible* a = e->object.get();
    GError* error = nullptr;

    // The web content switches, on an application: the session's switch is
    // what browsers here listen to; Chromium also needs its start switch,
    // which "launch_app" gives it (see AXWebAccessibilityNotice).
    if (attribute == AX::ManualAccessibility || attribute == AX::EnhancedUserInterface) {
        if (roleOf(a) != ATSPI_ROLE_APPLICATION) return ax_error::attributeUnsupported;
        // Accepted without doing anything, so a caller that sets both switches sees no error. Only
        // ManualAccessibility turns accessibility on for the session.
        if (attribute == AX::EnhancedUserInterface) return ax_error::success;
        enableSessionAccessibility();
        auto pid = processId(a);
        // The answer tells whether the process runs a web engine. The session's switch has been
        // turned on by then in either case.
        return pid && webEngineOfProcess(*pid) != WebEngine::none ? ax_error::success : ax_error::attributeUnsupported;
    }

    if (attribute == AX::Value && roleOf(a) == ATSPI_ROLE_COMBO_BOX && !States(a).has(ATSPI_STATE_EDITABLE)) {
        // A pop-up button takes the option of that name; the caller reads the
        // value back to see that it did.
        auto wanted = value.get<std::string>();
        if (!wanted) return ax_error::illegalArgument;
        // Brought into the form that readableName() gives the options, so a choice that was read
        // from the box can be set again.
        auto name = readableText(*wanted);
        for (auto& option : optionsOf(a)) {
            if (readableName(option.element.get()) != name) continue;
            if (selectThroughList(option) && showsChoice(a, name)) return ax_error::success;
            // The list refused the choice, or the box did not show it within half a second: the
            // option's own press is tried instead. Its result is checked in the same way, because
            // a successful answer alone does not prove the choice.
            auto actions = actionsOf(option.element.get());
            if (!actions.succeeded()) return actions.code;
            auto index = actionIndex(*actions.value, AX::Press, false);
            if (!index) return ax_error::actionUnsupported;
            int code = actionChannel_.perform(option.element.get(), *index);
            if (code != ax_error::success) return code;
            return showsChoice(a, name) ? ax_error::success : ax_error::cannotComplete;
        }
        // Reached only when no option looked at has the name, which makes it an error of the value
        // and not of the element.
        return ax_error::illegalArgument;
    }
    if (attribute == AX::Value) {
        if (auto editable = iface<AtspiEditableText>(a, atspi_accessible_get_editable_text_iface);
            editable && States(a).has(ATSPI_STATE_EDITABLE)) {
            std::string text;
            if (auto s = value.get<std::string>()) text = *s;
            else if (auto n = value.number()) text = std::to_string(*n);
            else return ax_error::illegalArgument;
            atspi_editable_text_set_text_contents(editable.get(), text.c_str(), &error);
            if (error) return resultCode(error, e->bus);
            // Browsers apply the text after they have answered: wait a little
            // for it, so that the caller's check reads the new text.
            for (int attempt = 0; attempt < 10; ++attempt) {
                int code;
                // Running out of tries is not an error: the application accepted the text, and
                // after ten pauses of 50 ms the call still answers success. It may have reshaped
                // the text, so equality cannot be demanded here.
                if (textOf(a, code) == text) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                pumpEvents();
            }
            return ax_error::success;
        }
        if (auto v = iface<AtspiValue>(a, atspi_accessible_get_value_iface)) {
            std::optional<double> number = value.number();
            if (!number) {
                if (auto s = value.get<std::string>()) {
                    char* end = nullptr;
                    double parsed = std::strtod(s->c_str(), &end);
                    // The whole text must be a number: "42" is taken, while "42px" stops at the p
                    // and is refused. Empty text needs its own test, because strtod() then also
                    // stops at the terminator and returns 0.
                    if (end && *end == '\0' && !s->empty()) number = parsed;
                }
            }
            // strtod() also accepts "inf" and "nan", and those are turned away here before they
            // reach the application or the arithmetic below.
            if (!number || !std::isfinite(*number)) return ax_error::illegalArgument;
            if (roleOf(a) == ATSPI_ROLE_SCROLL_BAR) {  // the helper speaks of a scroll bar in 0...1
                double min = atspi_value_get_minimum_value(v.get(), nullptr);
                double max = atspi_value_get_maximum_value(v.get(), nullptr);
                // The reverse of the calculation in read(): 0.25 on a bar from 0 to 200 sets 50.
                // Values outside 0 to 1 go to the nearer end.
                number = min + std::clamp(*number, 0.0, 1.0) * (max - min);
            }
            atspi_value_set_current_value(v.get(), *number, &error);
            return resultCode(error, e->bus);
        }
        return ax_error::attributeUnsupported;
    }
    if (attribute == AX::Focused) {
        auto component = iface<AtspiComponent>(a, atspi_accessible_get_component_iface);
        if (!component) return ax_error::attributeUnsupported;
        if (!value.isBool() || !*value.get<bool>()) return ax_error::success;  // focus cannot be given away
        atspi_component_grab_focus(component.get(), &error);
        return resultCode(error, e->bus);
    }
    if (attribute == AX::SelectedTextRange || attribute == AX::SelectedText) {
        int code;
        auto text = textOf(a, code);
        if (!text) return code;
        auto textIface = iface<AtspiText>(a, atspi_accessible_get_text_iface);
        if (attribute == AX::SelectedTextRange) {
            auto range = value.get<Range>();
            if (!range || range->location < 0 || range->length < 0) return ax_error::illegalArgument;
            const bool utf16 = countsUtf16(*e);
            int64_t last = range->location + range->length;
            // The range arrives in UTF-16 units. A toolkit that counts the same way gets it cut to
            // the length of the text; for others it is converted to code points, so location 2
            // after one character beyond the BMP becomes 1.
            int start = int(utf16 ? std::min<int64_t>(range->location, utf16Length(*text))
                                  : codePointOffset(*text, range->location));
            int end = int(utf16 ? std::min<int64_t>(last, utf16Length(*text)) : codePointOffset(*text, last));
            // Nothing to select, so the caret is placed there instead.
            if (start == end) {
                atspi_text_set_caret_offset(textIface.get(), start, &error);
                return resultCode(error, e->bus);
            }
            int selections = atspi_text_get_n_selections(textIface.get(), &error);
            if (error) return resultCode(error, e->bus);
            // GTK 4.8 never answers AddSelection; the caller selects by keys instead.
            if (selections == 0 && toolkitOf(*e).gtk4) return ax_error::cannotComplete;
            // A selection that exists is changed in place, because adding one would ask for a
            // second selection beside it.
            if (selections > 0) atspi_text_set_selection(textIface.get(), 0, start, end, &error);
            else atspi_text_add_selection(textIface.get(), start, end, &error);
            return resultCode(error, e->bus);
        }
        auto replacement = value.get<std::string>();
        auto editable = iface<AtspiEditableText>(a, atspi_accessible_get_editable_text_iface);
        if (!replacement) return ax_error::illegalArgument;
        if (!editable) return ax_error::attributeUnsupported;
        // Replacing the selection is done as a deletion and an insertion at the same start. With
        // nothing selected the text goes in at the caret. Offsets stay in the toolkit's own
        // counting, so nothing is converted.
        int start = 0, end = 0;
        int selections = atspi_text_get_n_selections(textIface.get(), &error);
        if (error) return resultCode(error, e->bus);
        if (selections > 0) {
            AtspiRange* range = atspi_text_get_selection(textIface.get(), 0, &error);
            if (error) return resultCode(error, e->bus);
            start = std::min(range->start_offset, range->end_offset);
            end = std::max(range->start_offset, range->end_offset);
            g_free(range);
        } else {
            start = end = atspi_text_get_caret_offset(textIface.get(), &error);
            if (error) return resultCode(error, e->bus);
        }
        // The deletion moves only what lies after `start`, so that offset still fits for the
        // insertion. If the insertion then fails, the selected text is already gone.
        if (end > start) {
            atspi_editable_text_delete_text(editable.get(), start, end, &error);
            if (error) return resultCode(error, e->bus);
        }
        // GTK counts an insertion's length in bytes; Qt cuts the text to that
        // many UTF-16 units (a byte count would pad it with NULs).
        int length = int(countsUtf16(*e) ? utf16Length(*replacement) : int64_t(replacement->size()));
        atspi_editable_text_insert_text(editable.get(), start, replacement->c_str(), length, &error);
        return resultCode(error, e->bus);
    }
    if (attribute == AX::Main) {
        // As with Focused above, a request to switch the state off is accepted without effect: a
        // window stops being the main one when another takes its place.
        if (!value.isBool() || !*value.get<bool>()) return ax_error::success;
        return raiseWindow(x11_, a);
    }
    return ax_error::attributeUnsupported;
}

int AtspiAccessibility::performAction(const Element& element, std::string_view action) {
    auto* e = element.as<AtspiElement>();
    if (!e) return ax_error::invalidUIElement;
    AtspiLock lock(atspiMutex());
    if (int code = check(*e)) return code;
    if (e->kind == AtspiElement::Kind::menu) return ax_error::actionUnsupported;
    readAhead().changedByUs();
    AtspiAccessible* a = e->object.get();
    auto context = contextOf(a);
    // Handled before the action list is read, because a window is raised through X11 and need not
    // offer such an action itself.
    if (action == AX::Raise && roleNames(context).role == AX::Window) return raiseWindow(x11_, a);
    auto actions = actionsOf(a);
    if (!actions.succeeded()) return actions.code;
    auto index = actionIndex(*actions.value, action, isTextInput(context));
    if (!index) return ax_error::actionUnsupported;
    int code = actionChannel_.perform(a, *index);
    if (code != ax_error::success || action != AX::Press) return code;
    // An option of a pop-up button must end up chosen: a browser may accept
    // the action and keep the old choice. Then the list's selection is asked.
    if (auto combo = comboOf(a)) {
        auto wanted = readableName(a);
        // An option without a readable name cannot be compared with what the box shows, so the
        // result of the action has to stand.
        if (!wanted || showsChoice(combo.get(), wanted)) return code;
        for (auto& option : optionsOf(combo.get()))
            if (readableName(option.element.get()) == wanted) {
                // The result is not needed here, since the showsChoice() below decides between
                // success and failure.
                selectThroughList(option);
                break;
            }
        return showsChoice(combo.get(), wanted) ? ax_error::success : ax_error::cannotComplete;
    }
    return code;
}

AXResult<Element> AtspiAccessibility::elementAtPosition(const Element& application, float x, float y) {
    using R = AXResult<Element>;
    auto* e = application.as<AtspiElement>();
    if (!e) return R::fail(ax_error::invalidUIElement);
    // Converting NaN, infinity or a number too large for an int is undefined, and the coordinates
    // are cast to int below; this turns away the first two.
    if (!std::isfinite(x) || !std::isfinite(y)) return R::fail(ax_error::illegalArgument);
    AtspiLock lock(atspiMutex());
    if (int code = check(*e)) return R::fail(code);
    // Candidate windows that contain the point, the active one first.
    int code;
    auto windows = childrenOf(e->object.get(), code);
    std::stable_partition(windows.begin(), windows.end(),
                          [](const Owned& w) { return States(w.get()).has(ATSPI_STATE_ACTIVE); });
    for (auto& window : windows) {
        if (!isWindowRole(roleOf(window.get())) || !States(window.get()).has(ATSPI_STATE_SHOWING)) continue;
        Owned current(static_cast<AtspiAccessible*>(g_object_ref(window.get())));
        auto component = iface<AtspiComponent>(current.get(), atspi_accessible_get_component_iface);
        if (!component || !atspi_component_contains(component.get(), int(x), int(y), ATSPI_COORD_TYPE_SCREEN, nullptr))
            continue;
        // An answer may be only the next container at that point, so the question is put again to
        // each answer until it gives nothing or itself. The bound of 64 ends the descent if the
        // answers go round in a circle.
        for (int depth = 0; depth < 64; ++depth) {
            auto here = iface<AtspiComponent>(current.get(), atspi_accessible_get_component_iface);
            if (!here) break;
            GError* error = nullptr;
            Owned next(atspi_component_get_accessible_at_point(here.get(), int(x), int(y), ATSPI_COORD_TYPE_SCREEN,
                                                               &error));
            if (error) g_error_free(error);
            if (!next || next.get() == current.get()) break;
            current = std::move(next);
        }
        return R::ok(Element(std::make_shared<AtspiElement>(current.release(), AtspiElement::Kind::plain)));
    }
    // No showing window of this application contains the point; windows of other applications are
    // not looked at.
    return R::fail(ax_error::noValue);
}

}  // namespace brivane::platform::linux_backend
