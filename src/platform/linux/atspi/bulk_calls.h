// Many AT-SPI calls at once: each is sent without waiting for the one before,
// with a bounded number waiting, and the replies are handed over in order.
// libatspi asks one call at a time and waits for each reply.
#pragma once

#include <dbus/dbus.h>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/atspi/client.h"

namespace brivane::platform::linux_backend {

using OwnedAccessible = std::unique_ptr<AtspiAccessible, GObjectDeleter>;

// How a call's arguments are made from its request.
enum class Arguments {
    none,
    coordType,  // screen coordinates, or the window's when `index` is 1
    wholeText,  // offsets 0 and -1
    index,      // `index`
    rowColumn,  // `index` and `column`
};

// One AT-SPI call an element can be asked: a method of one of its
// interfaces, or (with `property`) a property read with Properties.Get.
struct Call {
    const char* interface;
    const char* member;
    Arguments arguments = Arguments::none;
    bool property = false;
};

// The calls asked of many elements at once.
namespace calls {
inline constexpr Call role{"org.a11y.atspi.Accessible", "GetRole"};
inline constexpr Call states{"org.a11y.atspi.Accessible", "GetState"};
inline constexpr Call name{"org.a11y.atspi.Accessible", "Name", Arguments::none, true};
inline constexpr Call description{"org.a11y.atspi.Accessible", "Description", Arguments::none, true};
inline constexpr Call interfaces{"org.a11y.atspi.Accessible", "GetInterfaces"};
inline constexpr Call childCount{"org.a11y.atspi.Accessible", "ChildCount", Arguments::none, true};
inline constexpr Call children{"org.a11y.atspi.Accessible", "GetChildren"};
inline constexpr Call childAtIndex{"org.a11y.atspi.Accessible", "GetChildAtIndex", Arguments::index};
inline constexpr Call indexInParent{"org.a11y.atspi.Accessible", "GetIndexInParent"};
inline constexpr Call extents{"org.a11y.atspi.Component", "GetExtents", Arguments::coordType};
inline constexpr Call text{"org.a11y.atspi.Text", "GetText", Arguments::wholeText};
inline constexpr Call characterCount{"org.a11y.atspi.Text", "CharacterCount", Arguments::none, true};
inline constexpr Call currentValue{"org.a11y.atspi.Value", "CurrentValue", Arguments::none, true};
inline constexpr Call minimumValue{"org.a11y.atspi.Value", "MinimumValue", Arguments::none, true};
inline constexpr Call maximumValue{"org.a11y.atspi.Value", "MaximumValue", Arguments::none, true};
inline constexpr Call relations{"org.a11y.atspi.Accessible", "GetRelationSet"};
inline constexpr Call selectedChild{"org.a11y.atspi.Selection", "GetSelectedChild", Arguments::index};
inline constexpr Call actionCount{"org.a11y.atspi.Action", "NActions", Arguments::none, true};
inline constexpr Call actionName{"org.a11y.atspi.Action", "GetName", Arguments::index};
inline constexpr Call cellAt{"org.a11y.atspi.Table", "GetAccessibleAt", Arguments::rowColumn};
}  // namespace calls

struct BulkRequest {
    AtspiAccessible* element;
    const Call* call;
    // The action's index (actionName), the child's (childAtIndex), the row
    // (cellAt), or 1 for a frame relative to the window (extents).
    int index = 0;
    int column = 0;  // cellAt
};

// The bit of an AT-SPI interface (by D-Bus name) in an interface set; 0 for others.
uint32_t interfaceBit(std::string_view name);

// Calls waiting at once; the bus daemon limits pending replies per connection.
constexpr size_t bulkWindow = 96;

// Sends the calls with at most bulkWindow waiting at once and hands each
// successful reply over in order. An application that lets a call time out is
// marked hung and asked nothing more, so a hung application costs one
// timeout, not one per window of calls.
void exchange(AtspiClient& client, const std::vector<BulkRequest>& requests,
              const std::function<void(const BulkRequest&, DBusMessage*)>& onReply);
// The same, where a reply (handed over with its request's index) may add
// calls (to the end of `requests`), sent as
// soon as the window allows: a walk down a tree then waits one round trip
// per level, not one exchange per level and group of siblings.
void exchangeGrowing(AtspiClient& client, std::deque<BulkRequest> requests,
                     const std::function<void(size_t, const BulkRequest&, DBusMessage*, std::deque<BulkRequest>&)>& onReply);

// An element's children as it lists them in one GetChildren call (none when
// the call failed), referenced. One round trip instead of a count and a call
// per index; and the list cannot change between calls: GTK 4 answers an
// index past its shown windows with a window it is tearing down, builds a
// reference with no object path for it, and ends.
[[nodiscard]] std::optional<std::vector<OwnedAccessible>> listChildren(AtspiClient& client, AtspiAccessible* parent);
// The children a GetChildren reply lists, referenced; none when it lists none readable.
std::optional<std::vector<OwnedAccessible>> childrenIn(DBusMessage* reply);

// The one element a reply names (GetChildAtIndex, GetAccessibleAt,
// GetSelectedChild), referenced; null for the null reference or another reply.
OwnedAccessible accessibleIn(DBusMessage* reply);
// The targets of the relations of one type (an AtspiRelationType) that a
// GetRelationSet reply lists, at most `most` of them, referenced; none when
// the reply is not a relation set.
std::optional<std::vector<OwnedAccessible>> relationTargetsIn(DBusMessage* reply, uint32_t type, size_t most);

// The reply's first argument when it is a 32-bit integer, an unsigned one, or a double.
std::optional<int> intIn(DBusMessage* reply);
std::optional<uint32_t> unsignedIn(DBusMessage* reply);
std::optional<double> doubleIn(DBusMessage* reply);
// The x, y, width and height a GetExtents reply holds.
std::optional<std::array<int, 4>> extentsIn(DBusMessage* reply);
// The bit (interfaceBit) of each interface a GetInterfaces reply lists.
std::optional<uint32_t> interfacesIn(DBusMessage* reply);
// The state set a GetState reply holds: bit n for AtspiStateType n.
std::optional<uint64_t> statesIn(DBusMessage* reply);
// The first argument of a reply, looking through a variant (properties come wrapped in one).
bool firstArgument(DBusMessage* reply, DBusMessageIter& out);
// The reply's first argument when it is a string.
std::optional<std::string> stringIn(DBusMessage* reply);

}  // namespace brivane::platform::linux_backend
