// The read-ahead's listing of a part of the tree that no cache holds (see
// ReadAhead::listSubtree): one exchange that grows as answers arrive.
//
// The listing also remembers, from read to read, which elements it reached
// and below which it went on (the part's shape). The next listing of the same
// part asks all of those at once, as the listing before them arrives: a tree
// that nests ten deep then waits about one round trip, not two per level.
// What is asked ahead is used only for elements this listing reaches through
// their parents' lists as they are now; the rest costs calls, never a wrong
// element.
#include <atspi/atspi.h>
#include <dbus/dbus.h>

#include <algorithm>
#include <functional>

#include "platform/linux/atspi/cache_repair.h"
#include "platform/linux/atspi/readahead.h"
#include "platform/linux/atspi/readahead_parts.h"

namespace brivane::platform::linux_backend {

using namespace readahead;

namespace {

constexpr auto shapeLife = std::chrono::seconds(30);  // a shape older than this is not asked ahead
constexpr size_t shapeLimit = 64;                     // parts whose shape is kept

}  // namespace

bool ReadAhead::inSubtree(AtspiAccessible* element) {
    touch();
    auto key = keyOf(element);
    return rootOf_.count(key) || subtrees_.count(key);
}

void ReadAhead::listSubtree(AtspiAccessible* root) {
    if (!enabled_ || (root->cached_properties & ATSPI_CACHE_CHILDREN) || !objectOf(root)->app) return;
    touch();
    const std::string rootKey = keyOf(root);
    if (rootOf_.count(rootKey) || subtrees_.count(rootKey)) return;
    auto* bus = objectOf(root)->app->bus_name;
    if (!bus || client_.isHung(bus)) return;
    // Unless its children were listed already: a container that holds more
    // than a read shows is read by what is on screen instead, as in the
    // ordinary path (visible_children.h).
    if (!listed_.count(rootKey)) {
        Entry& entry = entries_[rootKey];
        if (std::chrono::steady_clock::now() - entry.time > fresh) entry = Entry{{}, std::chrono::steady_clock::now()};
        Fetched& f = entry.values;
        auto visible = readsVisible(client_, root, &f, &f);
        if (!visible || *visible || (f.childCount && *f.childCount < 0)) return;
        if (f.childCount == 0) {
            remember(root, {});
            return;
        }
    }
    const bool inWindow = extentsInWindow_.count(bus);
    const FetchedValue* extentsRow = nullptr;
    for (const FetchedValue& row : fetchedValues())
        if (row.kind == FetchKind::extents) extentsRow = &row;

    // What lies outside the window is not read, nor what is below it.
    std::optional<std::array<int, 4>> bounds;
    if (auto window = topLevelOf(root); window && !inWindow) {
        if (auto* known = find(window.get()); known && known->extents) bounds = known->extents;
        else exchange(client_, {{window.get(), &calls::extents}}, [&](const BulkRequest&, DBusMessage* reply) { bounds = extentsIn(reply); });
        if (bounds && ((*bounds)[2] <= 0 || (*bounds)[3] <= 0)) bounds.reset();  // a window without a frame of its own
    }
    auto outside = [&](const std::array<int, 4>& e) {
        if (!bounds || e[2] <= 0 || e[3] <= 0) return false;
        const auto& b = *bounds;
        return e[0] + e[2] < b[0] - 2 || e[0] > b[0] + b[2] + 2 || e[1] + e[3] < b[1] - 2 || e[1] > b[1] + b[3] + 2;
    };

    Subtree& tree = subtrees_[rootKey];
    tree = Subtree{{}, std::chrono::steady_clock::now()};
    tree.members.emplace_back(static_cast<AtspiAccessible*>(g_object_ref(root)));
    std::unordered_set<std::string> met{rootKey};  // reached through their parents' lists in this listing
    const size_t budget = size_t(listedChildLimit);
    std::deque<BulkRequest> first;
    std::deque<BulkRequest>* requests = &first;  // where add() and below() ask: the exchange's own once it runs
    // Parents whose children this read listed already, gone through without a call.
    std::vector<AtspiAccessible*> listedParents{root};
    std::unordered_set<std::string> wentBelow;  // the shape this listing leaves for the next

    // Asked ahead from the last listing's shape: the elements, and those of
    // them whose children are asked. A list that arrives before its element
    // is reached waits here until the element's own count decides.
    std::unordered_set<std::string> aheadAsked, aheadKids;
    std::unordered_set<std::string> counted, decided, wanted;
    std::unordered_map<std::string, std::vector<OwnedAccessible>> waiting;

    // An element's role, from libatspi where it holds it.
    auto roleOf = [&](AtspiAccessible* a, const Fetched& f) {
        return cached(a) ? std::optional<int>(atspi_accessible_get_role(a, nullptr)) : f.role;
    };
    // Whether the read goes on below an element whose identity is at hand.
    auto goesBelow = [&](AtspiAccessible* a, const Fetched& f) {
        const auto role = roleOf(a, f);
        if (!f.states || !role || !f.childCount || *f.childCount <= 0) return false;
        if (!visibleState(*f.states, *role) || readsVisiblePart(*f.states, *f.childCount)) return false;
        return !(f.extents && outside(*f.extents)) && tree.members.size() < budget;
    };
    auto below = [&](AtspiAccessible* a) {
        if (listed_.count(keyOf(a))) listedParents.push_back(a);
        else requests->push_back({a, &calls::children, 0});
    };
    // An element's identity and frame, and then its count.
    auto askIdentity = [&](AtspiAccessible* a, Entry& entry) {
        Fetched& f = entry.values;
        entry.time = tree.time;
        f.asked |= kindBit(FetchKind::identity);
        const bool isCached = cached(a);
        Candidate c{isCached, false, false};
        for (const FetchedValue& row : fetchedValues())
            if (row.kind == FetchKind::identity && std::string_view(row.call.member) != calls::childCount.member &&
                std::string_view(row.call.member) != calls::children.member && row.needed(c))
                requests->push_back({a, &row.call, 0});
        // The frame before the count, so that both are at hand when the count
        // decides whether to go on below it.
        if (extentsRow && !f.wasAsked(FetchKind::extents) && (!isCached || has(a, atspi_accessible_get_component_iface))) {
            f.asked |= kindBit(FetchKind::extents);
            requests->push_back({a, &extentsRow->call, inWindow ? 1 : 0});
        }
        requests->push_back({a, &calls::childCount, 0});
    };
    // Once an element's identity is at hand, its values and actions, if it
    // is shown: the read asks them next, and they then wait for no level.
    ListItems lists;
    auto valuesOf = [&](AtspiAccessible* a, Fetched& f) {
        const auto role = roleOf(a, f);
        if (!f.states || !role || !visibleState(*f.states, *role)) return;
        if (f.wasAsked(FetchKind::values) || f.wasAsked(FetchKind::actions)) return;
        auto c = candidateOf(a, f, false);
        if (!c) return;
        f.asked |= kindBit(FetchKind::values) | kindBit(FetchKind::actions);
        for (const FetchedValue& row : fetchedValues())
            if ((row.kind == FetchKind::values || row.kind == FetchKind::actions) && row.needed(*c))
                requests->push_back({a, &row.call, row.index ? row.index(*c) : 0});
    };
    std::function<void(AtspiAccessible*)> add;
    auto takeChildren = [&](AtspiAccessible* parent, std::vector<OwnedAccessible>& kids) {
        if (kids.size() > budget) kids.resize(budget);
        remember(parent, kids);
        wentBelow.insert(keyOf(parent));
        for (auto& kid : kids) add(kid.get());
    };
    // Once an element is reached and its count came: whether to go below it.
    auto decide = [&](AtspiAccessible* a, Fetched& f) {
        const std::string key = keyOf(a);
        if (!decided.insert(key).second) return;
        if (f.childCount == 0 && !listed_.count(key)) {
            remember(a, {});
        } else if (goesBelow(a, f)) {
            if (auto list = waiting.find(key); list != waiting.end()) {
                auto kids = std::move(list->second);
                waiting.erase(list);
                takeChildren(a, kids);
            } else if (aheadKids.count(key)) {
                wanted.insert(key);  // its list is on the way
            } else {
                below(a);
            }
        }
        waiting.erase(key);
        valuesOf(a, f);
    };
    add = [&](AtspiAccessible* kid) {
        auto key = keyOf(kid);
        if (tree.members.size() >= budget || !met.insert(key).second) return;
        tree.members.emplace_back(static_cast<AtspiAccessible*>(g_object_ref(kid)));
        rootOf_[key] = rootKey;
        if (kid->cached_properties & ATSPI_CACHE_CHILDREN) {
            // What libatspi holds below it is fetched with the rest, by kind.
            for (auto& held : cachedTree(kid, budget - std::min(budget, tree.members.size()), HiddenParts::leftOut))
                if (met.insert(keyOf(held.get())).second) {
                    rootOf_[keyOf(held.get())] = rootKey;
                    tree.members.push_back(std::move(held));
                }
            return;
        }
        Entry& entry = entries_[key];
        Fetched& f = entry.values;
        if (f.wasAsked(FetchKind::identity)) {
            if (counted.count(key)) decide(kid, f);  // asked ahead, and its count came
            else if (!aheadAsked.count(key) && goesBelow(kid, f)) below(kid);  // asked before this listing
            return;
        }
        askIdentity(kid, entry);
    };
    auto throughListed = [&] {
        while (!listedParents.empty()) {
            AtspiAccessible* parent = listedParents.back();
            listedParents.pop_back();
            auto it = listed_.find(keyOf(parent));
            if (it == listed_.end()) continue;
            for (auto& kid : it->second.children) add(kid.get());
        }
    };

    throughListed();
    if (first.empty() && tree.members.size() == 1 && !listed_.count(rootKey)) first.push_back({root, &calls::children, 0});
    // What the last listing of this part reached, asked at once.
    if (auto shape = shapes_.find(rootKey); shape != shapes_.end() && tree.time - shape->second.time < shapeLife) {
        for (auto& member : shape->second.members) {
            AtspiAccessible* a = member.get();
            const std::string key = keyOf(a);
            if (key == rootKey || (a->cached_properties & ATSPI_CACHE_CHILDREN)) continue;
            Entry& entry = entries_[key];
            if (entry.values.wasAsked(FetchKind::identity)) continue;
            aheadAsked.insert(key);
            askIdentity(a, entry);
            if (shape->second.wentBelow.count(key) && !listed_.count(key)) {
                aheadKids.insert(key);
                first.push_back({a, &calls::children, 0});
            }
        }
    }
    exchangeGrowing(client_, std::move(first), [&](size_t, const BulkRequest& r, DBusMessage* reply, std::deque<BulkRequest>& more) {
        requests = &more;
        const std::string key = keyOf(r.element);
        if (r.call == &calls::children) {
            if (auto kids = childrenIn(reply)) {
                if (!aheadKids.count(key) || wanted.count(key)) takeChildren(r.element, *kids);
                else if (!decided.count(key)) waiting[key] = std::move(*kids);
            }
        } else {
            Fetched& f = entries_[key].values;
            if (r.call == &calls::childCount) {
                f.childCount = intIn(reply);
                counted.insert(key);
                if (met.count(key)) decide(r.element, f);
            } else if (const FetchedValue* listRow = itemRowOf(r.call)) {
                lists.take(key, *listRow, r.index, reply, f);
            } else if (const FetchedValue* row = rowOf(r.call); row && row->list) {
                for (int i = 0, n = lists.expect(key, *row, intIn(reply), f); i < n; ++i)
                    requests->push_back({r.element, &row->each, i});
            } else if (row) {
                Decoded into{f, std::nullopt};
                row->decode(reply, into);
            }
        }
        throughListed();
    });

    // The shape this listing reached, for the next.
    // Shapes too old to be asked ahead hold their elements for nothing.
    std::erase_if(shapes_, [&](const auto& kept) { return tree.time - kept.second.time >= shapeLife; });
    if (shapes_.size() >= shapeLimit && !shapes_.count(rootKey)) shapes_.clear();
    Shape& shape = shapes_[rootKey];
    shape.members.clear();
    for (auto& m : tree.members) shape.members.emplace_back(static_cast<AtspiAccessible*>(g_object_ref(m.get())));
    shape.wentBelow = std::move(wentBelow);
    shape.time = tree.time;
    lastUse_ = std::chrono::steady_clock::now();  // the listing itself is no pause
}

}  // namespace brivane::platform::linux_backend
