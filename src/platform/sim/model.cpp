// The simulated desktop's model: element identity, lookups, changes to the trees, and the virtual clock.
#include "platform/sim/model.h"
#include "platform/ax_names.h"

#include <algorithm>
#include <typeinfo>

namespace brivane::platform::sim {

namespace {

// Identity of a desktop element: the node's uid, or an application's pid.
struct SimRef final : ElementRef {
    uint64_t uid = 0;          // 0 for an application element
    Pid pid = 0;
    std::weak_ptr<Node> node;  // empty for an application element
    // Must agree with equals: a nonzero uid alone decides the hash, and the pid counts only for
    // application elements.
    uint64_t hash() const override { return uid ? uid * 0x9E3779B97F4A7C15ull : 0xA5A5000000000000ull ^ uint32_t(pid); }
    bool equals(const ElementRef& other) const override {
        // The node pointer is not compared, so handles to an element stay equal to each other
        // after it dies.
        auto* o = dynamic_cast<const SimRef*>(&other);
        return o && o->uid == uid && (uid != 0 || o->pid == pid);
    }
};

// The desktop's own reference behind a handle, or null for another kind.
// Every call starts here: the exact type is compared instead of a dynamic_cast.
const SimRef* simRef(const Element& element) {
    const ElementRef* any = element.ref();
    // The null test must come first, as typeid on a dereferenced null pointer throws. SimRef is
    // final, so comparing the exact type misses no derived class.
    return any && typeid(*any) == typeid(SimRef) ? static_cast<const SimRef*>(any) : nullptr;
}

// Searches a parent before its children and siblings in order, so with duplicate keys the first in
// that order is found.
std::shared_ptr<Node> findIn(const std::shared_ptr<Node>& node, const std::string& key) {
    if (!node) return nullptr;
    if (node->key == key) return node;
    for (auto& c : node->children)
        if (auto found = findIn(c, key)) return found;
    return nullptr;
}

}  // namespace

std::string Node::role() const {
    // A role that is missing or not a string reads as an empty string.
    auto it = attributes.find(AX::Role);
    if (it != attributes.end())
        if (auto s = it->second.get<std::string>()) return *s;
    return {};
}

std::optional<Rect> Node::frame() const {
    auto p = attributes.find(AX::Position);
    auto s = attributes.find(AX::Size);
    // Both attributes must be present and of the right type; a fixture can replace either one
    // under "attributes".
    if (p == attributes.end() || s == attributes.end()) return std::nullopt;
    auto* pt = p->second.get<Point>();
    auto* sz = s->second.get<Size>();
    if (!pt || !sz) return std::nullopt;
    return Rect{pt->x, pt->y, sz->width, sz->height};
}

std::optional<std::string> Node::textAttribute(const std::string& name) const {
    auto it = attributes.find(name);
    if (it == attributes.end()) return std::nullopt;
    // Nothing is returned for a value that is not text, which callers can tell apart from empty
    // text.
    if (auto s = it->second.get<std::string>()) return *s;
    return std::nullopt;
}

std::shared_ptr<Node> deepestAt(const std::shared_ptr<Node>& node, Point p) {
    auto f = node->frame();
    // The far edges are excluded, so of two elements spanning 0 to 100 and 100 to 200, x = 100
    // hits only the second.
    bool inside = f && p.x >= f->minX() && p.x < f->maxX() && p.y >= f->minY() && p.y < f->maxY();
    // Children are tried even when the point is outside this node, so those in a container without
    // a frame can still be hit. The reverse order finds the topmost sibling first.
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
        if (auto hit = deepestAt(*it, p)) return hit;
    return inside ? node : nullptr;
}

// ---------------------------------------------------------------- lookup

App* Model::app(Pid pid) {
    // Terminated applications are found too, so callers that need a running one must check
    // info.terminated. No lock is taken here.
    for (auto& a : apps_)
        if (a->info.pid == pid) return a.get();
    return nullptr;
}

std::shared_ptr<Node> Model::findNode(const std::string& key, Pid pid) {
    std::lock_guard guard(mutex_);
    for (auto& a : apps_) {
        if (pid != 0 && a->info.pid != pid) continue;
        if (auto found = findIn(a->root, key)) return found;
    }
    return nullptr;
}

std::shared_ptr<Node> Model::nodeOf(const Element& element) {
    Pid pid = 0;
    std::shared_ptr<Node> node;
    resolve(element, pid, node);
    return node;
}

bool Model::resolve(const Element& element, Pid& pid, std::shared_ptr<Node>& node) {
    auto* ref = simRef(element);
    if (!ref) return false;
    // The pid is set even when the node turns out dead, so a true result does not promise a node.
    pid = ref->pid;
    // An application element carries no node; its root is looked up by pid on every call.
    if (ref->uid == 0) {
        App* a = app(ref->pid);
        node = a ? a->root : nullptr;
    } else {
        node = ref->node.lock();
        // A removed node may still be held by someone, so a successful lock() is not enough and
        // the alive flag decides.
        if (node && !node->alive) node.reset();
    }
    return true;
}

Element Model::elementFor(const std::shared_ptr<Node>& node) {
    if (!node) return Element();
    std::lock_guard guard(mutex_);
    // The handle is made once and cached. It refers back to the node weakly, so the two don't keep
    // each other alive.
    if (node->handle.isNull()) {
        auto ref = std::make_shared<SimRef>();
        ref->uid = node->uid;
        ref->pid = node->pid;
        ref->node = node;
        node->handle = Element(ref);
    }
    return node->handle;
}

Element Model::applicationElement(Pid pid) {
    // The pid is not checked here. Separate calls give distinct references that still compare
    // equal, because uid stays 0 and equals falls back to the pid.
    auto ref = std::make_shared<SimRef>();
    ref->pid = pid;
    return Element(ref);
}

std::optional<Pid> Model::pidOf(const Element& element) {
    auto* ref = simRef(element);
    if (!ref) return std::nullopt;
    return ref->pid;
}

std::vector<std::shared_ptr<Node>> Model::windowsOf(Pid pid) {
    std::lock_guard guard(mutex_);
    std::vector<std::shared_ptr<Node>> result;
    App* a = app(pid);
    if (!a || a->info.terminated) return result;
    // Only direct children of the root count, in tree order; a window nested deeper is not listed.
    for (auto& c : a->root->children)
        if (c->role() == AX::Window) result.push_back(c);
    return result;
}

// ---------------------------------------------------------------- changes

void Model::linkScrollBars(Node& node) {
    if (node.role() != AX::ScrollArea) return;
    for (auto& child : node.children) {
        if (child->role() != AX::ScrollBar) continue;
        // A bar without an orientation counts as vertical.
        bool horizontal = child->textAttribute(AX::Orientation) == AX::HorizontalOrientation;
        auto& slot = node.attributes[horizontal ? AX::HorizontalScrollBar : AX::VerticalScrollBar];
        // A link set by the fixture stays; one to a bar that is gone is renewed.
        auto* linked = slot.get<Element>();
        // Once the slot holds a live link it is kept, so of two bars with the same orientation the
        // first child wins.
        if (slot.isNull() || (linked && !nodeOf(*linked))) slot = Value(elementFor(child));
    }
}

void Model::markDead(const std::shared_ptr<Node>& node) {
    // Marking detaches nothing; it makes handles held elsewhere resolve to no node, for the whole
    // subtree.
    node->alive = false;
    for (auto& c : node->children) markDead(c);
}

std::shared_ptr<Node> Model::rebuild(const std::shared_ptr<Node>& node) {
    std::lock_guard guard(mutex_);
    auto parent = node->parent.lock();
    // The entire subtree is made anew from the source with new uids; only this node's own
    // attributes are carried over below, not those of its descendants.
    auto fresh = buildNode(node->source, node->pid, parent);
    // Keep what the user changed on the surface of the element.
    for (auto& [name, value] : node->attributes) fresh->attributes[name] = value;
    // The copy takes the old node's place among its siblings, which keeps the stacking order that
    // deepestAt relies on.
    if (parent)
        for (auto& c : parent->children)
            if (c == node) c = fresh;
    if (App* a = app(node->pid)) {
        if (a->menuBar == node) a->menuBar = fresh;
        if (a->focused.lock() == node) a->focused = fresh;
    }
    // Must come before the relinking: linkScrollBars renews a link only when nodeOf reports its
    // bar dead.
    markDead(node);
    linkScrollBars(*fresh);  // the copied links point at the old, now dead bars
    return fresh;
}

void Model::removeNode(const std::shared_ptr<Node>& node) {
    std::lock_guard guard(mutex_);
    // A root has no parent, so it is only marked dead.
    if (auto parent = node->parent.lock()) std::erase(parent->children, node);
    markDead(node);
}

void Model::terminateApp(Pid pid) {
    std::lock_guard guard(mutex_);
    App* a = app(pid);
    if (!a) return;
    // The App stays in apps_, so pointers to it remain valid; windowsOf and the timers test this
    // flag instead.
    a->info.terminated = true;
    markDead(a->root);
    if (activePid_ == pid) activePid_.reset();
}

void Model::setFocus(Pid pid, const std::shared_ptr<Node>& node) {
    std::lock_guard guard(mutex_);
    // Focus is held weakly and does not keep the node alive. A null node clears it, and an unknown
    // pid is ignored.
    if (App* a = app(pid)) a->focused = node;
}

// ---------------------------------------------------------------- permissions

void Model::setPermissions(bool accessibility, bool screenRecording) {
    std::lock_guard guard(mutex_);
    // Only the grants change; the prompt counters and what a prompt would grant stay as they were.
    permissions_.accessibility = accessibility;
    permissions_.screenRecording = screenRecording;
}

int Model::accessibilityPrompts() {
    std::lock_guard guard(mutex_);
    return permissions_.accessibilityPrompts;
}

int Model::screenCapturePrompts() {
    std::lock_guard guard(mutex_);
    return permissions_.screenCapturePrompts;
}

// ---------------------------------------------------------------- pasteboard and events

std::vector<PasteboardItem> Model::pasteboardItems() {
    std::lock_guard guard(mutex_);
    // Returns a copy, so the caller can read it after the lock is released.
    return pasteboard_;
}

std::vector<PostedEvent> Model::postedEvents() {
    std::lock_guard guard(mutex_);
    return posted_;
}

std::vector<OpenedTargets> Model::openedTargets() {
    std::lock_guard guard(mutex_);
    return opened_;
}

void Model::recordOpened(OpenedTargets opened) {
    std::lock_guard guard(mutex_);
    opened_.push_back(std::move(opened));
}

void Model::clearPostedEvents() {
    std::lock_guard guard(mutex_);
    posted_.clear();
}

bool Model::recordEvent(const decltype(PostedEvent::event)& event) {
    std::lock_guard guard(mutex_);
    // A refused event leaves no trace in the list; an accepted one is stamped with virtual time.
    if (eventsRefused_) return false;
    posted_.push_back({event, now_});
    return true;
}

void Model::refuseEvents(bool refused) {
    std::lock_guard guard(mutex_);
    eventsRefused_ = refused;
}

// ---------------------------------------------------------------- clock

double Model::now() {
    std::lock_guard guard(mutex_);
    return now_;
}

void Model::passTime(std::chrono::microseconds duration) {
    // The lock is held while the changes run; the mutex is recursive, so they may call back into
    // the model, for instance to schedule more.
    std::lock_guard guard(mutex_);
    // A negative duration counts as zero, which still runs whatever is due now.
    double target = now_ + std::max<double>(0, duration.count()) / 1e6;
    // Sums of binary fractions drift (8 x 0.025 s < 0.2 s): a change due within
    // a nanosecond of the target is due now.
    while (!scheduled_.empty() && scheduled_.begin()->first.first <= target + 1e-9) {
        // The entry leaves the queue before it runs, and the front is read again each round, so a
        // change scheduled by another one still runs in this call if it falls due by the target.
        auto node = scheduled_.extract(scheduled_.begin());
        // Each change sees its own due time as the current time. The maximum keeps the clock from
        // moving backwards.
        now_ = std::max(now_, node.key().first);
        node.mapped()();
    }
    now_ = std::max(now_, target);
}

void Model::schedule(double delaySeconds, std::function<void()> change) {
    std::lock_guard guard(mutex_);
    // The sequence number orders changes due at the same time: of two due at 0.5 s, the one
    // scheduled first runs first. Even with no delay, a change waits for passTime.
    scheduled_.emplace(std::make_pair(now_ + std::max(0.0, delaySeconds), scheduleSeq_++), std::move(change));
}

}  // namespace brivane::platform::sim
