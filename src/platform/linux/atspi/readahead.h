// Values that libatspi's cache does not hold (extents, text, current value,
// action names, and everything about transient elements), fetched for a whole
// window at once in pipelined D-Bus exchanges the first time a read asks for
// one of them, instead of one round trip per element. Only the kind of value
// asked is fetched, so a read that needs only texts does not pay for extents.
// What is fetched, of which elements, is the table of fetched_values.h; this
// file plans the fetches and keeps their values for the read (the memo).
// The backend's accessibility object owns the one read-ahead; use it under
// atspiMutex(), as libatspi's own state.
//
// When fetched values stop answering is decided here, and only here:
// - a request begins or ends (beginRequest, endRequest: the backend's
//   runtime calls them around every method);
// - the helper itself changed something (changedByUs: an action, a value
//   set, synthetic input);
// - the reading paused for longer than `pause` (the wait between two settle
//   samples of one request), or a value is older than `fresh`.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/linux/atspi/client.h"
#include "platform/linux/atspi/bulk_calls.h"
#include "platform/linux/atspi/fetched_values.h"
#include "platform/linux/atspi/visible_children.h"

namespace brivane::platform::linux_backend {

namespace readahead {
class ListItems;
}

class ReadAhead {
public:
    explicit ReadAhead(AtspiClient& client) : client_(client), visibleParts_(client) {}
    // The client the values are fetched through.
    AtspiClient& client() { return client_; }

    // Fetched values answer only while the read that fetched them goes on: a
    // read asks its values microseconds apart, so a pause longer than this
    // ends it (a client's next request, the wait between samples of a window
    // that is settling). `fresh` bounds the values' age even in a long read.
    static constexpr auto pause = std::chrono::milliseconds(25);
    static constexpr auto fresh = std::chrono::seconds(1);

    // Fresh values of an element that include `kind`: fetched for the
    // element's whole window (or, below elements whose children libatspi does
    // not hold, for its siblings) unless that was done moments ago. Null when
    // nothing was fetched. A value left out (the request failed, or the
    // element has no such value) is for the ordinary call to ask and report.
    const Fetched* lookup(AtspiAccessible* element, FetchKind kind);
    // Fresh values of an element, without fetching.
    const Fetched* find(AtspiAccessible* element);
    Fetched& entry(AtspiAccessible* element);  // creates a fresh entry

    // Makes sure libatspi's children of a window's elements are current, once
    // per read (see checkChildren).
    void verifyChildren(AtspiAccessible* window);
    // Makes sure libatspi's list of an application's windows is current,
    // once per read; false when the application did not answer (its list,
    // perhaps an empty one cached, cannot be vouched for).
    bool verifyWindows(AtspiAccessible* application);
    // Whether a window that what libatspi holds shows as empty is asked
    // afresh now: once per read.
    bool verifyEmptyWindow(AtspiAccessible* window);
    // Remembers the children a read has just listed of a parent whose
    // children libatspi does not hold, so fetching for them lists nothing again.
    void noteChildren(AtspiAccessible* parent, const std::vector<OwnedAccessible>& children);
    // The children of an element whose children libatspi does not hold, as
    // listed moments ago in this read (by the read itself, or together with
    // the identity of a narrow group: a read that needs an element's role and
    // states goes on to its children, and a tree that is a long chain of
    // single children then costs one round trip per level instead of two). Nothing
    // when they were not listed; the caller lists them then.
    std::optional<std::vector<OwnedAccessible>> listedChildren(AtspiAccessible* parent);
    // Lists, in three exchanges for all of them, the children of parents
    // whose children libatspi does not hold (their counts, then the lists of
    // those with at most `most`, then the children's identity), so that a
    // read going through them one by one (the closed menus of a menu bar)
    // waits once instead of three times per parent.
    void listTogether(const std::vector<AtspiAccessible*>& parents, int most);
    // Lists the part of the tree below `root` (an element whose children
    // libatspi does not hold, read by listing them) that a read goes
    // through, in one growing exchange: each element's identity and frame as
    // its parent's list arrives, and the children of those that are
    // visible, lie in their window and hold few enough to list. The listed
    // children then answer listedChildren, and the first fetch of a kind for
    // any element listed fetches it for all of them. A Qt or web page's
    // tree, held by no cache, then costs a round trip per level instead of
    // an exchange per value and group of siblings.
    void listSubtree(AtspiAccessible* root);
    // Whether `element` was listed in such a part of the tree in this read.
    bool inSubtree(AtspiAccessible* element);

    // A walk of a window (Accessibility::beginReads) goes on through the
    // window: its first element is fetched with the whole window, not alone.
    void beginWalk() { ++walks_; }
    void endWalk() { walks_ = walks_ > 0 ? walks_ - 1 : 0; }

    void beginRequest() { clear(); }
    void endRequest() { clear(); }
    void changedByUs() { clear(); }

    void clear() {
        entries_.clear();
        listed_.clear();
        checked_.clear();
        checkedEmpty_.clear();
        for (auto& first : firstAsked_) first.clear();
        for (auto& groups : groups_) groups.clear();
        subtrees_.clear();
        rootOf_.clear();
    }
    // Off: nothing is fetched ahead and every value is asked when read (to
    // compare the two in tests and benchmarks).
    void setEnabled(bool enabled) {
        enabled_ = enabled;
        clear();
    }
    // The children that containers built on demand for reads: unlike the
    // values above, kept from request to request (see visible_children.h).
    VisibleParts& visibleParts() { return visibleParts_; }

    // Frames of the application on this bus are asked relative to its
    // window (GTK 4 gives no screen positions, and warns on every request
    // for them); their fetched extents are then window coordinates.
    void askExtentsInWindow(const std::string& bus) { extentsInWindow_.insert(bus); }

    // Whether libatspi answers an element's role and states from memory.
    static bool cached(AtspiAccessible* element);

private:
    // Forgets everything when the reading paused; notes this call's time.
    void touch();
    Fetched& slot(AtspiAccessible* element);  // entry() without touching
    // What is known of an element for planning its values: nothing while
    // its role and interfaces are not.
    std::optional<Candidate> candidateOf(AtspiAccessible* element, const Fetched& f, bool narrowGroup);
    // Fetches `kind` (and the identity of uncached elements) for the elements,
    // which must stay referenced meanwhile.
    void fetch(const std::vector<AtspiAccessible*>& elements, FetchKind kind);
    void fetch(const std::vector<AtspiAccessible*>& elements, uint8_t kinds);  // a bit per FetchKind
    // Fetches `kind` for the group (a window's tree, or a parent's children)
    // unless it was fetched moments ago; false when it was.
    bool fetchGroup(AtspiAccessible* group, bool wholeTree, FetchKind kind);
    // Requests, each with the row of fetchedValues() it asks.
    struct Planned {
        std::vector<BulkRequest> requests;
        std::vector<const FetchedValue*> rows;
        void add(AtspiAccessible* a, const FetchedValue& row, const Call* call, int index) {
            requests.push_back({a, call, index});
            rows.push_back(&row);
        }
    };
    // Asks the planned requests and records each reply in its element's
    // entry; the count of a list adds the requests for its items to `items`.
    void exchangeRows(const Planned& plan, Planned& items, readahead::ListItems& lists);

    struct Entry {
        Fetched values;
        std::chrono::steady_clock::time_point time;
    };
    std::unordered_map<std::string, Entry> entries_;  // by bus name + '\n' + object path
    struct Listed {
        std::vector<OwnedAccessible> children;
        std::chrono::steady_clock::time_point time;
    };
    void remember(AtspiAccessible* parent, const std::vector<OwnedAccessible>& children);
    std::unordered_map<std::string, Listed> listed_;  // by parent
    std::unordered_map<std::string, bool> checked_;   // windows whose children were checked in this read
    std::unordered_map<std::string, bool> checkedEmpty_;  // windows read as empty and asked again in this read
    struct Subtree {
        std::vector<OwnedAccessible> members;  // every element listed below the root
        std::chrono::steady_clock::time_point time;
    };
    std::unordered_map<std::string, Subtree> subtrees_;  // by root
    std::unordered_map<std::string, std::string> rootOf_;  // a listed element's subtree
    // What a listing reached below a root, kept from read to read (not
    // cleared): the next listing of that part asks it all at once.
    struct Shape {
        std::vector<OwnedAccessible> members;
        std::unordered_set<std::string> wentBelow;  // members whose children were listed
        std::chrono::steady_clock::time_point time;
    };
    std::unordered_map<std::string, Shape> shapes_;  // by root
    std::string firstAsked_[fetchKinds];              // per kind, the first element asked in this read
    // When each group was last fetched, per kind.
    std::unordered_map<std::string, std::chrono::steady_clock::time_point> groups_[fetchKinds];
    AtspiClient& client_;
    bool enabled_ = true;
    int walks_ = 0;  // walks under way (they nest)
    std::unordered_set<std::string> extentsInWindow_;  // bus names
    std::chrono::steady_clock::time_point lastUse_;
    VisibleParts visibleParts_;
};

}  // namespace brivane::platform::linux_backend
