// What one AT-SPI element answers: its identity, role, states, parent,
// children, text and actions, taken from the read-ahead where it holds them
// and asked of the application otherwise, through the client. Hold its lock
// around every call.
#pragma once

#include <atspi/atspi.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/atspi/client.h"
#include "platform/linux/atspi/readahead.h"
#include "platform/linux/atspi/vocabulary.h"
#include "platform/platform.h"

namespace brivane::platform::linux_backend {

using Owned = OwnedAccessible;

std::string busOf(AtspiAccessible* a);
std::string pathOf(AtspiAccessible* a);

AtspiRole roleOf(ReadAhead& fetched, AtspiAccessible* a);

// An element's states, read once.
class States {
public:
    States(ReadAhead& fetched, AtspiAccessible* a);
    bool has(AtspiStateType state) const;

private:
    std::unique_ptr<AtspiStateSet, GObjectDeleter> set_;
    std::optional<uint64_t> fetched_;
};

// Name or description, from the read-ahead where libatspi does not cache them.
std::optional<std::string> fetchedText(ReadAhead& fetched, AtspiAccessible* a,
                                       std::optional<std::string> Fetched::* field);

Owned parentOf(AtspiAccessible* a);
// The element that lists `a` among its children: its parent, except where a
// tree embedded from elsewhere names another element as its parent than the
// one that holds it (LibreOffice's own widgets name the GTK window, not the
// GTK box they are drawn in); that holder is then found below the named
// parent among the children libatspi holds in memory. Null without a parent.
Owned holderOf(AtspiAccessible* a);
// The element's children, at most a bound; a failure when they could not be
// listed, which is never the same as having none.
using Children = AXResult<std::vector<Owned>>;
[[nodiscard]] Children childrenOf(AtspiClient& client, AtspiAccessible* a);
// The same for a read: children listed moments ago come from the read-ahead,
// and a new listing is remembered there.
[[nodiscard]] Children childrenOf(ReadAhead& fetched, AtspiAccessible* a);
// The children, or none where the caller takes a failed listing for no
// children (it says why where it calls this).
std::vector<Owned> orNone(Children&& children);

// Roles of an application's children that are its windows.
bool isWindowRole(AtspiRole r);
// A top-level frame that holds nothing a person could read (Chromium keeps
// such frames for pop-ups it has not shown).
bool isPhantomWindow(ReadAhead& fetched, AtspiAccessible* window);

RoleContext contextOf(ReadAhead& fetched, AtspiAccessible* a);
bool isTextInput(const RoleContext& c);
// What the element's "activate" action means (see Activate).
Activate activateMeaning(const RoleContext& c);

template <class Iface> using IfaceGetter = Iface* (*)(AtspiAccessible*);
template <class Iface> std::unique_ptr<Iface, GObjectDeleter> iface(AtspiAccessible* a, IfaceGetter<Iface> get) {
    return std::unique_ptr<Iface, GObjectDeleter>(get(a));
}

// The actions' names (or, with `withKeyBindings`, their key bindings).
[[nodiscard]] AXResult<std::vector<std::string>> actionsOf(AtspiClient& client, AtspiAccessible* a, bool withKeyBindings = false,
                                             const Fetched* fetched = nullptr);
// The whole text of an element with the Text interface.
[[nodiscard]] AXResult<std::string> textOf(AtspiClient& client, AtspiAccessible* a);

// Depth-first search over shown descendants, bounded. Shown is SHOWING, or
// with `visibleIsShown` VISIBLE (GTK 4 never marks what lies below a window
// SHOWING).
Owned findDescendant(ReadAhead& fetched, AtspiAccessible* root, const std::function<bool(AtspiAccessible*)>& match,
                     int maxDepth, bool visibleIsShown = false);
// The element inside a window that has the keyboard focus; `byCollection`
// asks the application to search (see AtspiAccessibility::Toolkit::web).
Owned focusedIn(ReadAhead& fetched, AtspiAccessible* window, bool byCollection, bool visibleIsShown);
// Sorts windows so that the active ones come first, keeping their order otherwise.
void activeFirst(ReadAhead& fetched, std::vector<Owned>& windows);

bool processAlive(Pid pid);

}  // namespace brivane::platform::linux_backend
