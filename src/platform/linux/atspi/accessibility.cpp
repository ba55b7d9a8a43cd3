/*
 * Answers accessibility queries about applications from AT-SPI2, and takes window positions,
 * stacking and raising from X11. A query on an ordinary element takes the client's lock, passes
 * check() and then reads, mostly through the read-ahead that keeps what was fetched before. Frames
 * are built in layers: reportedExtents() gives the toolkit's own measure, shiftOf() the correction
 * gathered along the chain of holders, and extents() combines them or puts a top-level window
 * where X11 has it. elementAtPosition() walks down the same tree and notes who holds whom, which
 * shiftOf() uses later. The X11 mutex is taken inside the client's lock on these paths, so code
 * that takes them the other way round could deadlock.
 */
#include "platform/linux/atspi/accessibility.h"

#include <atspi/atspi.h>
#include <gio/gio.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <map>

#include "platform/ax_names.h"
#include "platform/linux/atspi/elements.h"
#include "platform/linux/atspi/form_labels.h"
#include "platform/linux/rich_text.h"
#include "platform/linux/atspi/vocabulary.h"

namespace brivane::platform::linux_backend {

// Takes over the reference `owned`: a caller that keeps its own pointer passes g_object_ref(), one
// that is done with it passes release(). Bus and path are stored here, so hashing and comparing
// need no object.
AtspiElement::AtspiElement(AtspiAccessible* owned, Kind k)
    : object(owned, GObjectDeleter{}), bus(busOf(owned)), path(pathOf(owned)), kind(k) {}

// Hashes the same fields that equals() compares, so equal elements hash alike; change the two
// together. The kind is added because a menu level can share bus and path with its item. The
// differing constants keep a process id and a window id of the same number apart.
uint64_t AtspiElement::hash() const {
    if (kind == Kind::missing) return std::hash<int64_t>()(pid) ^ 0x9e3779b97f4a7c15ull;
    if (kind == Kind::bare) return std::hash<unsigned long>()(xid) ^ 0x632be59bd9b4e019ull;
    return std::hash<std::string>()(bus) * 31 + std::hash<std::string>()(path) + uint64_t(kind);
}

bool AtspiElement::equals(const ElementRef& other) const {
    auto* o = dynamic_cast<const AtspiElement*>(&other);
    if (!o || o->kind != kind) return false;
    // A missing application has neither bus name nor path; two such elements are the same when
    // they stand for the same process id.
    if (kind == Kind::missing) return pid == o->pid;
    if (kind == Kind::bare) return xid == o->xid;
    return bus == o->bus && path == o->path;
}

AtspiAccessibility::~AtspiAccessibility() {
    // Cleared by hand because the members' own destructors run after this body, when the lock has
    // been let go.
    AtspiLock lock(client_.mutex());
    readAhead_.clear();
    readAhead_.visibleParts().clear();
    holders_.clear();
}

// ---- trust ----

bool AtspiAccessibility::isProcessTrusted() {
    if (!client_.start() || client_.busLost()) return false;
    AtspiLock lock(client_.mutex());
    Owned desktop(atspi_get_desktop(0));
    if (!desktop) return false;
    // The count itself is thrown away: what matters is whether the request fails, so a desktop
    // with 0 applications still gives true.
    GError* error = nullptr;
    atspi_accessible_get_child_count(desktop.get(), &error);
    if (error) {
        g_error_free(error);
        return false;
    }
    return true;
}

// Gives a text only when the client started and the bus was lost afterwards; a client that cannot
// start gives nothing here.
std::optional<std::string> AtspiAccessibility::unavailableReason() {
    if (client_.start() && client_.busLost())
        return std::string("the accessibility bus has gone away (its launcher stopped); start the helper again once "
                           "the desktop's accessibility bus runs again");
    return std::nullopt;
}

bool AtspiAccessibility::isProcessTrustedWithPrompt() {
    // Switched on before the check, whose answer is returned as it stands at that moment, without
    // waiting.
    AtspiClient::enableSessionAccessibility();
    return isProcessTrusted();
}

// ---- applications ----

std::vector<std::pair<Pid, std::shared_ptr<AtspiAccessible>>> AtspiAccessibility::applications() {
    std::vector<std::pair<Pid, std::shared_ptr<AtspiAccessible>>> out;
    if (!client_.start()) return out;
    AtspiLock lock(client_.mutex());
    client_.pumpEvents();
    Owned desktop(atspi_get_desktop(0));
    if (!desktop) return out;
    // A desktop that does not list its applications shows none.
    for (auto& app : orNone(childrenOf(client_, desktop.get()))) {
        // An entry whose process id is unknown or whose process has ended is left out, so the list
        // holds no application that cannot be matched to a running process.
        auto pid = client_.processId(app.get());
        if (!pid || !processAlive(*pid)) continue;
        out.emplace_back(*pid, std::shared_ptr<AtspiAccessible>(app.release(), GObjectDeleter{}));
    }
    return out;
}

// Nothing means that the application did not answer, which a caller must not take for having no
// windows. Other failures to list the children count as an empty list and give false.
std::optional<bool> AtspiAccessibility::hasWindows(AtspiAccessible* application) {
    AtspiLock lock(client_.mutex());
    auto children = childrenOf(client_, application);
    if (children.code == ax_error::cannotComplete) return std::nullopt;
    for (auto& child : orNone(std::move(children)))
        if (isWindowRole(roleOf(readAhead_, child.get())) && !isPhantomWindow(readAhead_, child.get()))
            return true;
    return false;
}

// Does not fail for an unknown process: it returns a `missing` element carrying the pid, and
// check() later turns that into invalidUIElement.
Element AtspiAccessibility::applicationElement(Pid pid) {
    for (auto& [appPid, app] : applications()) {
        if (appPid != pid) continue;
        AtspiLock lock(client_.mutex());
        // The element gets a reference of its own, since the one in the list goes away with the
        // list.
        return Element(std::make_shared<AtspiElement>(static_cast<AtspiAccessible*>(g_object_ref(app.get())),
                                                      AtspiElement::Kind::plain));
    }
    return Element(std::make_shared<AtspiElement>(pid));
}

// ---- reads ----

int AtspiAccessibility::check(const AtspiElement& e) {
    // The order saves time: an application already known to hang is turned away before the states
    // are asked, as that request could wait on it again.
    if (e.kind == AtspiElement::Kind::missing || !e.object) return ax_error::invalidUIElement;
    if (!client_.start()) return ax_error::apiDisabled;
    client_.pumpEvents();
    if (client_.isHung(e.bus)) return ax_error::cannotComplete;
    if (States(readAhead_, e.object.get()).has(ATSPI_STATE_DEFUNCT)) return ax_error::invalidUIElement;
    // Asking for the states is what finds an application that stopped answering.
    if (client_.isHung(e.bus)) return ax_error::cannotComplete;
    // The cache may still answer for an application that has quit.
    if (auto pid = client_.processId(e.object.get()); pid && !processAlive(*pid)) return ax_error::invalidUIElement;
    return ax_error::success;
}


namespace {
// Holders remembered at most, about a megabyte.
constexpr size_t maxHolders = 20000;

// GTK reports G_MININT for the position of widgets it does not draw or that
// are scrolled out of view.
bool unplacedAt(int x, int y) { return std::abs(double(x)) > 1e6 || std::abs(double(y)) > 1e6; }

// A position of -2147483648 is beyond the limit of 1e6 and gives no rectangle, while a size of 0
// passes. unplacedAt() converts to double before taking the magnitude, because the smallest int
// has no positive counterpart.
std::optional<Rect> screenRect(int x, int y, int width, int height) {
    // And -1 sizes for widgets it has not laid out.
    if (unplacedAt(x, y) || width < 0 || height < 0) return std::nullopt;
    return Rect{double(x), double(y), double(width), double(height)};
}

// Right and bottom edges are outside: a frame at x 100 with width 200 holds 299.5 but not 300, so
// two frames side by side never both hold a point.
bool contains(const Rect& frame, double x, double y) {
    return x >= frame.minX() && x < frame.maxX() && y >= frame.minY() && y < frame.maxY();
}

// What finds a top-level element's X11 window: its process and its title.
struct WindowKey {
    Pid pid;
    std::optional<std::string> title;
};
std::optional<WindowKey> windowKeyOf(AtspiClient& client, AtspiAccessible* window) {
    auto pid = client.processId(window);
    if (!pid) return std::nullopt;
    gchar* name = atspi_accessible_get_name(window, nullptr);
    WindowKey key{*pid, std::nullopt};
    // An empty name leaves the title unset, so the window is then looked for without one.
    if (name && *name) key.title = name;
    g_free(name);
    return key;
}

}  // namespace

// The frame in the toolkit's own measure, before any shift. On GTK 4 the values are relative to
// the window and the X11 position is added: a widget at (10, 40) in a window at (300, 200) gives
// (310, 240). `unplaced` stays untouched when there is no component or the request fails, so the
// caller must initialise it.
AXResult<Rect> AtspiAccessibility::reportedExtents(AtspiAccessible* a, const std::string& bus, bool gtk4,
                                                   bool* unplaced) {
    // Fetched for the whole window (in window coordinates on GTK 4, where
    // toolkitOf told the read-ahead so), or asked here.
    std::array<int, 4> v;
    if (auto* fetched = readAhead_.lookup(a, FetchKind::extents); fetched && fetched->extents) {
        v = *fetched->extents;
    } else {
        auto component = iface<AtspiComponent>(a, atspi_accessible_get_component_iface);
        if (!component) return AXResult<Rect>::fail(ax_error::attributeUnsupported);
        GError* error = nullptr;
        AtspiRect* r = atspi_component_get_extents(component.get(),
                                                   gtk4 ? ATSPI_COORD_TYPE_WINDOW : ATSPI_COORD_TYPE_SCREEN, &error);
        if (error) return AXResult<Rect>::fail(client_.resultCode(error, bus));
        v = {r->x, r->y, r->width, r->height};
        g_free(r);
        // The position's extents answer the size asked right after.
        if (!gtk4) readAhead_.entry(a).extents = v;
    }
    auto rect = screenRect(v[0], v[1], v[2], v[3]);
    // Set before the failure below, so a caller can tell a widget with no usable position (true)
    // from one that merely has a size of -1 (false); both end in noValue.
    if (unplaced) *unplaced = unplacedAt(v[0], v[1]);
    if (!rect) return AXResult<Rect>::fail(ax_error::noValue);
    if (gtk4) {
        auto origin = windowOrigin(a);
        if (!origin) return AXResult<Rect>::fail(ax_error::noValue);
        rect->x += origin->x;
        rect->y += origin->y;
    }
    return AXResult<Rect>::ok(*rect);
}

// The frame on the screen as the rest of the backend uses it. A top-level window takes its place
// from X11 when its window is found there, a page goes through pageFrame(), and other elements get
// their reported frame plus their shift.
AXResult<Rect> AtspiAccessibility::extents(const AtspiElement& e, bool* unplaced) {
    AtspiAccessible* a = e.object.get();
    const Toolkit toolkit = toolkitOf(e);
    auto reported = reportedExtents(a, e.bus, toolkit.gtk4, unplaced);
    if (!reported.succeeded()) {
        // Java's bridge gives a window no frame (-1 for each) and its contents
        // screen frames: a top-level window is where its X11 window is.
        if (reported.code == ax_error::noValue && isWindowRole(roleOf(readAhead_, a)))
            if (auto parent = parentOf(a); parent && roleOf(readAhead_, parent.get()) == ATSPI_ROLE_APPLICATION)
                if (auto geometry = geometryOf(a, std::nullopt)) return AXResult<Rect>::ok(geometry->frame);
        return reported;
    }
    // Only a window directly below the application has an X11 window to be matched with; one
    // nested deeper is measured like an ordinary element.
    if (isWindowRole(roleOf(readAhead_, a))) {
        auto parent = parentOf(a);
        if (parent && roleOf(readAhead_, parent.get()) == ATSPI_ROLE_APPLICATION) {
            auto placement = placementOf(a, *reported.value);
            return AXResult<Rect>::ok(placement ? placement->frame : *reported.value);
        }
    }
    // A frame reported at (10, 20) with a shift of (5, 30) is given as (15, 50); the size is left
    // alone.
    Point shift = shiftOf(a, toolkit);
    Rect rect = *reported.value;
    rect.x += shift.x;
    rect.y += shift.y;
    if (roleOf(readAhead_, a) == ATSPI_ROLE_PAGE) return AXResult<Rect>::ok(pageFrame(a, rect));
    return AXResult<Rect>::ok(rect);
}

// A document viewer places its pages in a view it scrolls itself, and one
// in wide use measures them through its zoom twice: the page it shows lies,
// by its own frame, thousands of points below the window, and a page it
// does not show lies in the view. A page it shows (SHOWING) whose frame
// misses its view's is where its view is.
Rect AtspiAccessibility::pageFrame(AtspiAccessible* page, const Rect& reported) {
    if (!States(readAhead_, page).has(ATSPI_STATE_SHOWING)) return reported;
    auto view = parentOf(page);
    if (!view) return reported;
    // The view's frame comes from extents(), so its shift is applied just as it already is in
    // `reported`, and the two can be compared. With a view of 800 by 600 at (0, 0) and a page
    // reported at y 4000, nothing overlaps and the page gets the view's frame.
    auto outer = extents(AtspiElement(static_cast<AtspiAccessible*>(g_object_ref(view.get())), AtspiElement::Kind::plain));
    if (!outer.succeeded() || outer.value->isEmpty() || outer.value->intersects(reported)) return reported;
    return *outer.value;
}

// How far an element's reported frame lies from its true place. A top-level element gets the
// difference found by placementOf(); one below it takes its holder's shift, plus its own where it
// is embedded with another origin. With a holder's shift of (0, 30) and an inner one of (4, 8),
// the result is (4, 38).
Point AtspiAccessibility::shiftOf(AtspiAccessible* a, const Toolkit& toolkit, int depth) {
    // Each holder on the way up stores its shift too, so a sibling read later needs one step
    // instead of the whole climb.
    if (auto* known = readAhead_.find(a); known && known->shift) return Point{(*known->shift)[0], (*known->shift)[1]};
    Point shift;
    // Climbs by heldBy(), not parentOf(), so an element found by position is measured along the
    // path it was found by.
    auto parent = heldBy(a);
    const std::string bus = busOf(a);
    if (!parent || roleOf(readAhead_, parent.get()) == ATSPI_ROLE_APPLICATION) {
        auto reported = reportedExtents(a, bus, toolkit.gtk4);
        if (reported.succeeded())
            if (auto placement = placementOf(a, *reported.value)) shift = placement->shift;
    } else if (depth < maxTreeDepth) {  // deeper, an element takes its parent's shift as it is
        shift = shiftOf(parent.get(), toolkit, depth + 1);
        // GTK 4 measures every element of a window from its one surface.
        if (!toolkit.web && !toolkit.gtk4) {
            auto outer = reportedExtents(parent.get(), bus, toolkit.gtk4);
            auto inner = reportedExtents(a, bus, toolkit.gtk4);
            if (outer.succeeded() && inner.succeeded()) {
                Point inside = embeddedShift(*outer.value, *inner.value);
                // Only a parent known to hold `a` alone is taken for a box it fills.
                if ((inside.x != 0 || inside.y != 0) && orNone(childrenOf(readAhead_, parent.get())).size() == 1) {
                    shift.x += inside.x;
                    shift.y += inside.y;
                }
            }
        }
    }
    // Stored even when nothing could be measured: the zero shift then stands for as long as the
    // read-ahead keeps the entry.
    readAhead_.entry(a).shift = std::array<double, 2>{shift.x, shift.y};
    return shift;
}

// A holder noted during a search by position wins over what holderOf() finds. The caller gets a
// reference of its own, so the result stays valid when holders_ is cleared.
Owned AtspiAccessibility::heldBy(AtspiAccessible* a) {
    // Neither a bus name nor an object path can contain a newline, so two different pairs never
    // join into the same key.
    if (auto known = holders_.find(busOf(a) + "\n" + pathOf(a)); known != holders_.end())
        return Owned(static_cast<AtspiAccessible*>(g_object_ref(known->second.get())));
    return holderOf(a);
}

void AtspiAccessibility::noteHolder(AtspiAccessible* child, AtspiAccessible* holder) {
    // Everything is dropped at once instead of entry by entry; a forgotten holder is simply looked
    // up by holderOf() again.
    if (holders_.size() > maxHolders) holders_.clear();
    holders_[busOf(child) + "\n" + pathOf(child)] = Owned(static_cast<AtspiAccessible*>(g_object_ref(holder)));
}

// `x` and `y` are screen points, compared with the frame after its shift, unlike the point given
// to the toolkit. With two or more children nothing is returned, as there would be no telling
// which one is meant.
Owned AtspiAccessibility::onlyChildAt(AtspiAccessible* parent, double x, double y) {
    auto children = orNone(childrenOf(readAhead_, parent));  // none listed: no only child
    if (children.size() != 1 || !States(readAhead_, children.front().get()).has(ATSPI_STATE_VISIBLE)) return nullptr;
    // The temporary element takes a second reference, because `children` must still own the child
    // that is moved out at the end.
    AtspiElement child(static_cast<AtspiAccessible*>(g_object_ref(children.front().get())), AtspiElement::Kind::plain);
    auto frame = extents(child);
    if (!frame.succeeded() || !contains(*frame.value, x, y)) return nullptr;
    return std::move(children.front());
}

// The reported frame serves twice: as a hint for finding the right X11 window, and as the measure
// that is set against that window's client area and frame. Without an X11 window there is no
// placement, and callers keep the reported frame.
std::optional<WindowPlacement> AtspiAccessibility::placementOf(AtspiAccessible* top, const Rect& reported) {
    auto geometry = geometryOf(top, reported);
    if (!geometry) return std::nullopt;
    return placeWindow(reported, geometry->client, geometry->frame);
}

AXResult<Value> AtspiAccessibility::copyAttributeValue(const Element& element, std::string_view attribute) {
    auto* e = element.as<AtspiElement>();
    if (!e) return AXResult<Value>::fail(ax_error::invalidUIElement);
    // These two kinds are answered before the lock and check(), which would refuse them for want
    // of an accessible object.
    if (e->kind == AtspiElement::Kind::missing || e->kind == AtspiElement::Kind::bare) return readBare(*e, attribute);
    AtspiLock lock(client_.mutex());
    if (int code = check(*e)) return AXResult<Value>::fail(code);
    return read(*e, attribute);
}

// Opens a walk in the read-ahead that endReads() closes. The lock is held only for the switch
// itself; the reads in between each take it on their own.
void AtspiAccessibility::beginReads() {
    AtspiLock lock(client_.mutex());
    readAhead_.beginWalk();
}

void AtspiAccessibility::endReads() {
    AtspiLock lock(client_.mutex());
    readAhead_.endWalk();
}

Toolkit AtspiAccessibility::toolkitOf(const AtspiElement& element) {
    // Kept by bus name, so the requests below are made once per application and not once per
    // element.
    auto& known = client_.application(element.bus);
    if (known.toolkit) return *known.toolkit;
    // Name and version are properties of the application object, not of its elements.
    GError* error = nullptr;
    Owned application(atspi_accessible_get_application(element.object.get(), &error));
    gchar* name = application && !error ? atspi_accessible_get_toolkit_name(application.get(), &error) : nullptr;
    gchar* version = application && !error ? atspi_accessible_get_toolkit_version(application.get(), &error) : nullptr;
    std::string toolkitName = name ? name : "", toolkitVersion = version ? version : "";
    g_free(name);
    g_free(version);
    // The caller gets a toolkit with no special traits for this one read. Storing that would fix a
    // GTK 4 application's frames in the wrong measure after a single failed request.
    if (error || !application) {  // not remembered: asked again next time
        if (error) g_error_free(error);
        return {};
    }
    Toolkit toolkit;
    // Gecko counts in UTF-16 units too: it pads each character beyond the
    // BMP with a U+FEFF in the text it gives (see withoutSurrogatePadding).
    toolkit.utf16 = toolkitName == "Qt" || toolkitName == "Gecko";
    // A prefix test: "4.12.1" starts with "4." and passes, "3.24.4" does not, though it contains a
    // 4.
    toolkit.gtk4 = (toolkitName == "GTK" || toolkitName == "gtk") && toolkitVersion.rfind("4.", 0) == 0;
    // Excludes GTK 4, so `gtk` and `gtk4` are never both set and a test for `gtk` means the older
    // versions.
    toolkit.gtk = (toolkitName == "GTK" || toolkitName == "gtk" || toolkitName == "GAIL") && !toolkit.gtk4;
    toolkit.gecko = toolkitName == "Gecko";
    toolkit.web = toolkit.gecko || toolkitName == "Chromium";
    toolkit.qt = toolkitName == "Qt";
    toolkit.java = toolkitName == "J2SE-access-bridge";
    // Must go with the gtk4 flag: reportedExtents() adds the window's position to whatever the
    // read-ahead fetched, and extents fetched in screen coordinates would be moved twice.
    if (toolkit.gtk4) readAhead_.askExtentsInWindow(element.bus);
    known.toolkit = toolkit;
    return toolkit;
}

// The name as shown to the user. An element without one normally succeeds with an empty text,
// while GTK 4 can fail with noValue, so callers that want a usable name test for both.
AXResult<std::string> AtspiAccessibility::nameOf(const AtspiElement& e) {
    AtspiAccessible* a = e.object.get();
    std::string name;
    if (auto known = fetchedText(readAhead_, a, &Fetched::name)) {
        name = *known;
    } else {
        GError* error = nullptr;
        gchar* text = atspi_accessible_get_name(a, &error);
        if (error) {
            g_free(text);
            return AXResult<std::string>::fail(client_.resultCode(error, e.bus));
        }
        name = text ? text : "";
        g_free(text);
    }
    name = shownText(std::move(name));
    // A top-level window without a name of its own (a Qt program that sets
    // only its title bar's text) is named as its title bar reads.
    if (name.empty() && isWindowRole(roleOf(readAhead_, a)))
        if (auto parent = parentOf(a); parent && roleOf(readAhead_, parent.get()) == ATSPI_ROLE_APPLICATION)
            if (auto geometry = geometryOf(e)) name = shownText(geometry->title);
    // Qt marks a mnemonic letter with an ampersand in the text; the mark is taken out for tool
    // bars alone, and other Qt names stay as given.
    if (toolkitOf(e).qt && roleOf(readAhead_, a) == ATSPI_ROLE_TOOL_BAR) return AXResult<std::string>::ok(withoutQtMnemonic(name));
    if (toolkitOf(e).gtk4) {
        auto shown = gtk4Name(name);
        if (!shown) return AXResult<std::string>::fail(ax_error::noValue);
        return AXResult<std::string>::ok(std::move(*shown));
    }
    return AXResult<std::string>::ok(std::move(name));
}

// Collects the names of the elements that label this one. Names of separate labels are joined with
// a space, so "First" and "name" become "First name"; names of labels that enclose the field go to
// `holders`, for the caller to weigh. A failed request gives an empty result.
AtspiAccessibility::RelationLabels AtspiAccessibility::relationLabels(const AtspiElement& e) {
    RelationLabels out;
    std::vector<Owned> labels;
    if (const Fetched* known = readAhead_.lookup(e.object.get(), FetchKind::values); known && known->labelledBy) {
        for (auto& label : *known->labelledBy)
            labels.emplace_back(static_cast<AtspiAccessible*>(g_object_ref(label.get())));
    } else {
        GError* error = nullptr;
        GArray* relations = atspi_accessible_get_relation_set(e.object.get(), &error);
        if (error) {
            (void)client_.resultCode(error, e.bus);
            if (relations) g_array_free(relations, TRUE);
            return out;
        }
        if (!relations) return out;
        for (guint at = 0; at < relations->len; ++at) {
            AtspiRelation* relation = g_array_index(relations, AtspiRelation*, at);
            if (atspi_relation_get_relation_type(relation) == ATSPI_RELATION_LABELLED_BY) {
                const int targets = atspi_relation_get_n_targets(relation);
                // The limit counts the labels of all relations together, and stops further targets
                // from being fetched. Each target arrives with a reference, which the list takes
                // over.
                for (int t = 0; t < targets && labels.size() < mostLabels; ++t)
                    if (AtspiAccessible* target = atspi_relation_get_target(relation, t)) labels.emplace_back(target);
            }
            // The array does not release its entries, so each relation is let go here, including
            // those of other types.
            g_object_unref(relation);
        }
        g_array_free(relations, TRUE);
    }
    // Walks up from the field, at most 32 levels, to see whether the label is one of its
    // ancestors; the bound ends the walk on a tree whose parents form a loop.
    auto holdsTheField = [&](AtspiAccessible* target) {
        Owned up = parentOf(e.object.get());
        for (int depth = 0; up && depth < 32; ++depth) {
            if (up.get() == target) return true;
            up = parentOf(up.get());
        }
        return false;
    };
    for (auto& label : labels) {
        // A field that names itself as its label would only repeat its own name.
        if (label.get() == e.object.get()) continue;
        // Must be worked out before the next line, where release() leaves `label` empty.
        const bool holder = holdsTheField(label.get());
        AtspiElement target(label.release(), AtspiElement::Kind::plain);
        auto read = nameOf(target);
        if (!read.succeeded() || read.value->empty()) continue;
        const std::string& name = *read.value;
        if (holder) {
            out.holders.push_back(name);
            continue;
        }
        if (!out.labels.empty()) out.labels += ' ';
        out.labels += name;
    }
    return out;
}

namespace {

// A label of words or numbers, not a sign between two fields ("×", ":").
bool saysSomething(const std::string& text) {
    // The first letter, digit or non-ASCII byte decides. ":" has none and gives false; "×" is 2
    // bytes in UTF-8 and an arrow 3, so both give false; a Cyrillic word of three letters is 6
    // bytes and gives true. The unsigned type keeps bytes from 0x80 up out of isalnum() as
    // negative values.
    for (unsigned char c : text)
        if (std::isalnum(c) || c >= 0x80) {
            if (c < 0x80) return true;
            // Outside ASCII: a letter of another script, unless the whole
            // text is one short sign (a multiplication sign, an arrow).
            return text.size() > 3;
        }
    return false;
}

}  // namespace

// Guesses a label from what is drawn near the field, in two tries: first among the field's own
// siblings, then, if the field is alone in its holder, among the holder's siblings. A frame that
// cannot be read ends the search, since nothing can then be called beside it.
std::optional<std::string> AtspiAccessibility::labelBesideOf(const AtspiElement& e) {
    AtspiAccessible* a = e.object.get();
    Owned holder = heldBy(a);
    if (!holder) return std::nullopt;
    auto field = extents(e);
    if (!field.succeeded()) return std::nullopt;
    static constexpr AtspiRole texts[] = {ATSPI_ROLE_LABEL, ATSPI_ROLE_STATIC};
    if (auto label = labelAmong(a, *field.value, holder.get(), texts)) return label;
    // A field alone in what holds it (a table's cell, as a web form laid out
    // in a table; a browser's layout table makes its cells sections) is
    // labelled by what is drawn beside its holder.
    if (orNone(childrenOf(readAhead_, holder.get())).size() != 1) return std::nullopt;
    Owned row = heldBy(holder.get());
    // The holder's own frame is used for the second try, because its neighbours are laid out
    // against it and not against the field inside.
    AtspiElement cell(static_cast<AtspiAccessible*>(g_object_ref(holder.get())), AtspiElement::Kind::plain);
    auto cellFrame = extents(cell);
    if (!row || !cellFrame.succeeded()) return std::nullopt;
    // Wider than the first list, because what stands beside a cell is usually another cell with
    // the text in it.
    static constexpr AtspiRole cells[] = {ATSPI_ROLE_TABLE_CELL, ATSPI_ROLE_SECTION, ATSPI_ROLE_LABEL, ATSPI_ROLE_STATIC};
    return labelAmong(holder.get(), *cellFrame.value, row.get(), cells);
}

// Gathers frame and text of each child of `holder` and lets labelBeside() pick one by position.
// `a` is the element to be labelled and is never offered as a label itself.
std::optional<std::string> AtspiAccessibility::labelAmong(AtspiAccessible* a, const Rect& frame, AtspiAccessible* holder,
                                                          std::span<const AtspiRole> labelRoles) {
    // Without its siblings, no label can be told: none.
    auto siblings = orNone(childrenOf(readAhead_, holder));
    // A form lays out a few dozen fields and labels, not a table's thousands.
    constexpr size_t mostSiblings = 64;
    // A lone child has nothing beside it. At 64 siblings the search still runs, at 65 it does not,
    // as each one can cost requests for its role, name and frame.
    if (siblings.size() < 2 || siblings.size() > mostSiblings) return std::nullopt;
    std::vector<Beside> drawn;
    std::vector<std::string> words;
    for (auto& sibling : siblings) {
        AtspiAccessible* s = sibling.get();
        AtspiElement other(static_cast<AtspiAccessible*>(g_object_ref(s)), AtspiElement::Kind::plain);
        Beside beside;
        std::string text;
        if (s != a && std::find(labelRoles.begin(), labelRoles.end(), roleOf(readAhead_, s)) != labelRoles.end()) {
            if (auto name = nameOf(other); name.succeeded() && saysSomething(*name.value)) text = *name.value;
        }
        if (auto drawnAt = extents(other); drawnAt.succeeded()) {
            beside.frame = *drawnAt.value;
            beside.label = !text.empty();
        }
        // Both lists grow for every sibling, even one without a frame or text, because the index
        // chosen from `drawn` is used in `words`.
        drawn.push_back(beside);
        words.push_back(std::move(text));
    }
    auto chosen = labelBeside(frame, drawn);
    if (!chosen) return std::nullopt;
    return words[*chosen];
}

// The corner of the window's client area, not of the frame around it, as this is what
// reportedExtents() adds to coordinates relative to the window.
std::optional<Point> AtspiAccessibility::windowOrigin(AtspiAccessible* a) {
    if (!x11_) return std::nullopt;
    // The ancestor whose parent is the application: the application's only
    // window when it has one, else found by walking up (a request each step).
    Owned top;
    GError* error = nullptr;
    Owned application(atspi_accessible_get_application(a, &error));
    if (error) g_error_free(error);
    if (application) {
        // Windows that cannot be listed leave the walk up to find the top.
        auto windows = orNone(childrenOf(client_, application.get()));
        if (windows.size() == 1) top = std::move(windows.front());
    }
    if (!top) {
        // The climb starts at the element itself, so a top-level element is its own result. If a
        // parent cannot be had, the last element reached is used.
        top.reset(static_cast<AtspiAccessible*>(g_object_ref(a)));
        for (int depth = 0; depth < maxTreeDepth; ++depth) {
            auto parent = parentOf(top.get());
            if (!parent || roleOf(readAhead_, parent.get()) == ATSPI_ROLE_APPLICATION) break;
            top = std::move(parent);
        }
    }
    // No hint may be worked out here: it would come from reportedExtents(), which on GTK 4 calls
    // this method again, without end.
    auto geometry = geometryOf(top.get(), std::nullopt);
    if (!geometry) return std::nullopt;
    return Point{geometry->client.x, geometry->client.y};
}

// The X11 window of a top-level element with its client area, frame and title. The answer is kept
// for 300 ms per element, so reading many elements of one window asks X11 once; after a move,
// frames can lag by that long. The hint is not part of the key: within that time a call with
// another hint gets the same window.
std::optional<AtspiAccessibility::X11Geometry> AtspiAccessibility::geometryOf(AtspiAccessible* top,
                                                                              const std::optional<Rect>& hint) {
    if (!x11_) return std::nullopt;
    std::string key = busOf(top) + "\n" + pathOf(top);
    auto now = std::chrono::steady_clock::now();
    if (auto known = geometries_.find(key);
        known != geometries_.end() && now - known->second.read < std::chrono::milliseconds(300))
        return known->second;
    auto windowKey = windowKeyOf(client_, top);
    if (!windowKey) return std::nullopt;
    // Taken after windowKeyOf(), so the X11 mutex is not held while an application is being asked
    // for its name.
    std::lock_guard xlock(x11_->mutex);
    auto window = x11_->findWindow(windowKey->pid, windowKey->title, hint);
    if (!window) return std::nullopt;
    // Both rectangles are needed: the client area is what a toolkit measures from, the frame takes
    // in what the window manager adds around it.
    auto client = x11_->windowFrame(*window);
    auto frame = x11_->windowFrame(x11_->frameWindow(*window));
    if (!client || !frame) return std::nullopt;
    // Keeps entries of closed windows from piling up; a live window is just looked up again.
    if (geometries_.size() > 64) geometries_.clear();
    return geometries_[key] = X11Geometry{*window, *client, *frame, x11_->windowTitle(*window).value_or(""), now};
}

// Uses the element's reported frame as the hint, and goes without one if it cannot be read.
std::optional<AtspiAccessibility::X11Geometry> AtspiAccessibility::geometryOf(const AtspiElement& top) {
    auto reported = reportedExtents(top.object.get(), top.bus, toolkitOf(top).gtk4, nullptr);
    return geometryOf(top.object.get(), reported.succeeded() ? std::optional<Rect>(*reported.value) : std::nullopt);
}

std::vector<unsigned long> AtspiAccessibility::x11WindowsOf(Pid pid) {
    std::vector<unsigned long> out;
    if (!x11_ || pid <= 0) return out;
    std::lock_guard xlock(x11_->mutex);
    auto stacked = x11_->clientList(true);  // bottom to top
    // Walked backwards to give the topmost window first, the order frontToBack() ranks by. Hidden
    // windows are left out.
    for (auto it = stacked.rbegin(); it != stacked.rend(); ++it)
        if (x11_->windowPid(*it) == pid && !x11_->isHidden(*it)) out.push_back(*it);
    return out;
}

// Sorts the windows by their place in the X11 stack. With A above B on screen and C not shown, the
// list C, B, A gets the ranks 2, 1, 0 and becomes A, B, C. Windows that share the last rank keep
// their order, thanks to the stable sort.
void AtspiAccessibility::frontToBack(std::vector<Owned>& windows, Pid pid) {
    if (!x11_ || windows.size() < 2) return;
    const auto stacked = x11WindowsOf(pid);  // topmost first
    std::vector<std::pair<size_t, Owned>> ranked;
    for (auto& window : windows) {
        size_t rank = stacked.size();  // not shown: after every shown one
        // Takes a reference of its own, since the window itself is moved into `ranked` below.
        AtspiElement top(static_cast<AtspiAccessible*>(g_object_ref(window.get())), AtspiElement::Kind::plain);
        if (auto geometry = geometryOf(top))
            if (auto at = std::find(stacked.begin(), stacked.end(), geometry->window); at != stacked.end())
                rank = size_t(at - stacked.begin());
        ranked.emplace_back(rank, std::move(window));
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Each window was moved out into `ranked` exactly once, so both lists have the same length and
    // every emptied slot is filled again.
    for (size_t i = 0; i < windows.size(); ++i) windows[i] = std::move(ranked[i].second);
}

// An element whose process is unknown gives invalidUIElement; no X11, no matching window or a
// refused activation gives cannotComplete.
int AtspiAccessibility::raise(AtspiAccessible* window) {
    if (!x11_) return ax_error::cannotComplete;
    auto key = windowKeyOf(client_, window);
    if (!key) return ax_error::invalidUIElement;
    std::lock_guard xlock(x11_->mutex);
    auto target = x11_->findWindow(key->pid, key->title, std::nullopt);
    if (!target) return ax_error::cannotComplete;
    return x11_->activate(*target) ? ax_error::success : ax_error::cannotComplete;
}

AXResult<std::vector<std::string>> AtspiAccessibility::copyActionNames(const Element& element) {
    using R = AXResult<std::vector<std::string>>;
    auto* e = element.as<AtspiElement>();
    if (!e) return R::fail(ax_error::invalidUIElement);
    if (e->kind == AtspiElement::Kind::bare) {
        // The role is not used: reading it tells whether the window can still be read, so that a
        // failure is passed on instead of an action being offered.
        if (auto role = readBare(*e, AX::Role); !role.succeeded()) return R::fail(role.code);
        return R::ok({AX::Raise});
    }
    AtspiLock lock(client_.mutex());
    if (int code = check(*e)) return R::fail(code);
    // A menu level shares its object with the item that owns it; the object's actions are listed
    // on the item and not a second time here.
    if (e->kind == AtspiElement::Kind::menu) return R::ok({});
    auto context = contextOf(readAhead_, e->object.get());
    auto actions = actionsOf(client_, e->object.get(), false, readAhead_.lookup(e->object.get(), FetchKind::actions));
    if (!actions.succeeded()) return R::fail(actions.code);
    bool window = roleNames(context).role == AX::Window;
    auto names = actionNames(*actions.value, activateMeaning(context), window);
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
    // Decided by the attribute alone, without asking whether the window still exists.
    if (e->kind == AtspiElement::Kind::bare) return R::ok(attribute == AX::Main || attribute == AX::Focused);
    AtspiLock lock(client_.mutex());
    if (int code = check(*e)) return R::fail(code);
    if (e->kind == AtspiElement::Kind::menu) return R::ok(false);
    AtspiAccessible* a = e->object.get();
    States states(readAhead_, a);
    // The interface alone is not enough: a read-only field can implement it too, and only the
    // EDITABLE state tells the two apart.
    bool editable = iface<AtspiEditableText>(a, atspi_accessible_get_editable_text_iface) &&
                    states.has(ATSPI_STATE_EDITABLE);
    if (attribute == AX::Value) {
        AtspiRole role = roleOf(readAhead_, a);
        // Progress and level bars have a value interface but merely display their value, so they
        // are not offered as settable.
        bool value = iface<AtspiValue>(a, atspi_accessible_get_value_iface) && role != ATSPI_ROLE_PROGRESS_BAR &&
                     role != ATSPI_ROLE_LEVEL_BAR;
        return R::ok(editable || value);
    }
    if (attribute == AX::SelectedText) return R::ok(editable);
    // Asks for the text interface and not for `editable`, as text that cannot be changed can still
    // be selected.
    if (attribute == AX::SelectedTextRange) return R::ok(bool(iface<AtspiText>(a, atspi_accessible_get_text_iface)));
    if (attribute == AX::Focused) return R::ok(states.has(ATSPI_STATE_FOCUSABLE));
    if (attribute == AX::Main) return R::ok(roleNames(contextOf(readAhead_, a)).role == AX::Window && x11_);
    return R::ok(false);
}


// Finds the deepest element of an application at a screen point. It takes the first showing window
// that contains the point and goes down from there, asking each level's toolkit for the child at
// that place, until there is no further child. A point outside all windows gives noValue.
AXResult<Element> AtspiAccessibility::elementAtPosition(const Element& application, float x, float y) {
    using R = AXResult<Element>;
    auto* e = application.as<AtspiElement>();
    if (!e) return R::fail(ax_error::invalidUIElement);
    // Infinity or NaN has no int value, and the conversion further down would be undefined.
    if (!std::isfinite(x) || !std::isfinite(y)) return R::fail(ax_error::illegalArgument);
    AtspiLock lock(client_.mutex());
    if (int code = check(*e)) return R::fail(code);
    // Candidate windows that contain the point, the active one first.
    // Windows that cannot be listed hold no point.
    auto windows = orNone(childrenOf(client_, e->object.get()));
    // Where windows overlap, the first match wins and the rest are not looked at, so this order
    // decides the result.
    activeFirst(readAhead_, windows);
    for (auto& window : windows) {
        if (!isWindowRole(roleOf(readAhead_, window.get())) ||
            !States(readAhead_, window.get()).has(ATSPI_STATE_SHOWING))
            continue;
        AtspiElement top(static_cast<AtspiAccessible*>(g_object_ref(window.get())), AtspiElement::Kind::plain);
        auto frame = extents(top);
        if (!frame.succeeded() || !contains(*frame.value, x, y)) continue;
        const Toolkit toolkit = toolkitOf(top);
        Owned current(static_cast<AtspiAccessible*>(g_object_ref(window.get())));
        // The bound ends the descent if a toolkit keeps leading from one element to another and
        // back.
        for (int depth = 0; depth < 64; ++depth) {
            auto here = iface<AtspiComponent>(current.get(), atspi_accessible_get_component_iface);
            if (!here) break;
            // The toolkit looks among the children in its own measure.
            const Point shift = shiftOf(current.get(), toolkit);
            GError* error = nullptr;
            // With x 500 and a shift of 20 the toolkit is asked about 480, where it believes the
            // element to be. A failed request counts as nothing found.
            Owned next(atspi_component_get_accessible_at_point(here.get(), int(x - shift.x), int(y - shift.y),
                                                               ATSPI_COORD_TYPE_SCREEN, &error));
            if (error) g_error_free(error);
            // A toolkit finds nothing in a tree it does not measure (a tree
            // measured from another origin, GTK's widgets inside LibreOffice's):
            // an only child shown over the point is what is there.
            if (!next || next.get() == current.get()) next = onlyChildAt(current.get(), x, y);
            if (!next || next.get() == current.get()) break;
            // Must come before the next round, where shiftOf() climbs from this child through
            // heldBy() and should follow the path just taken, even if the child reports another
            // parent.
            noteHolder(next.get(), current.get());
            current = std::move(next);
        }
        // Without any step down this is the window itself, so a point inside a window always
        // yields an element.
        return R::ok(Element(std::make_shared<AtspiElement>(current.release(), AtspiElement::Kind::plain)));
    }
    return R::fail(ax_error::noValue);
}

}  // namespace brivane::platform::linux_backend
