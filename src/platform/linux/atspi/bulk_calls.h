// Many AT-SPI calls at once: each is sent without waiting for the one before,
// with a bounded number waiting, and the replies are handed over in order.
// libatspi asks one call at a time and waits for each reply.
#pragma once

#include <dbus/dbus.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/atspi/client.h"

namespace brivane::platform::linux_backend {

using OwnedAccessible = std::unique_ptr<AtspiAccessible, GObjectDeleter>;

// What one call asks of an element.
enum class Ask {
    extents, text, value, actionCount, actionName, role, states, name, description, interfaces, childCount, children,
    childAtIndex,  // one child, by `index`
    cellAt,        // a table's cell at row `index`, column `column`
    indexInParent,
};

struct BulkRequest {
    AtspiAccessible* element;
    Ask ask;
    // The action's index (actionName), the child's (childAtIndex), the row
    // (cellAt), or 1 for a frame relative to the window (extents).
    int index = 0;
    int column = 0;  // cellAt
};

// Calls waiting at once; the bus daemon limits pending replies per connection.
constexpr size_t bulkWindow = 96;

// Sends the calls with at most bulkWindow waiting at once and hands each
// successful reply over in order. An application that lets a call time out is
// marked hung and asked nothing more, so a hung application costs one
// timeout, not one per window of calls.
void exchange(AtspiClient& client, const std::vector<BulkRequest>& requests,
              const std::function<void(const BulkRequest&, DBusMessage*)>& onReply);

// An element's children as it lists them in one GetChildren call (none when
// the call failed), referenced. One round trip instead of a count and a call
// per index; and the list cannot change between calls: GTK 4 answers an
// index past its shown windows with a window it is tearing down, builds a
// reference with no object path for it, and ends.
[[nodiscard]] std::optional<std::vector<OwnedAccessible>> listChildren(AtspiClient& client, AtspiAccessible* parent);
// The children a GetChildren reply lists, referenced; none when it lists none readable.
std::optional<std::vector<OwnedAccessible>> childrenIn(DBusMessage* reply);

// The one element a reply names (GetChildAtIndex, GetAccessibleAt), referenced.
OwnedAccessible accessibleIn(DBusMessage* reply);

// The reply's first argument when it is a 32-bit integer.
std::optional<int> intIn(DBusMessage* reply);
// The state set a GetState reply holds: bit n for AtspiStateType n.
std::optional<uint64_t> statesIn(DBusMessage* reply);
// The first argument of a reply, looking through a variant (properties come wrapped in one).
bool firstArgument(DBusMessage* reply, DBusMessageIter& out);
// The reply's first argument when it is a string.
std::optional<std::string> stringIn(DBusMessage* reply);

}  // namespace brivane::platform::linux_backend
