// The values a window read asks of every element and that libatspi's cache
// does not hold (extents, text, current value, action names), fetched for many
// elements in a few pipelined D-Bus exchanges instead of one round trip each.
// Fetched values answer for a short while only; every action clears them.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/linux/session.h"

typedef struct DBusMessage DBusMessage;

namespace brivane::platform::linux_backend {

using OwnedAccessible = std::unique_ptr<AtspiAccessible, GObjectDeleter>;

// What libatspi's cache leaves out. Role, states, name and description are
// fetched only for elements it does not cache (transient ones: GTK marks the
// items of lists and menus so), which it would otherwise ask on every read.
struct Fetched {
    std::optional<int> role;          // AtspiRole
    std::optional<uint64_t> states;   // bit n = AtspiStateType n
    std::optional<std::string> name, description;
    std::optional<uint32_t> interfaces;  // interfaceBit of each
    std::optional<std::array<int, 4>> extents;  // x, y, width, height on screen, as the application gave them
    std::optional<std::string> text;            // Text contents (never fetched for password fields)
    std::optional<double> currentValue;         // Value interface
    std::optional<std::vector<std::string>> actionNames;
};

class ReadAhead {
public:
    // How long fetched values answer: a read asks for them right after fetching.
    static constexpr auto fresh = std::chrono::milliseconds(250);
    // Requests in flight at once; the bus daemon limits pending replies per connection.
    static constexpr size_t window = 96;

    // Fetches what applies to each element (by its interfaces and role); the
    // elements must stay referenced meanwhile. Failures leave a value out, so
    // the ordinary call asks and reports them.
    void fetch(const std::vector<AtspiAccessible*>& elements);
    // Every element below `root` (not `root` itself) whose parent's children
    // libatspi holds in memory, in walk order, at most `limit`, referenced.
    static std::vector<OwnedAccessible> cachedDescendants(AtspiAccessible* root, size_t limit);

    // Fresh values of an element, or null.
    const Fetched* find(AtspiAccessible* element);
    Fetched& entry(AtspiAccessible* element);  // creates a fresh entry
    void clear() { entries_.clear(); }
    // Off: nothing is fetched ahead and every value is asked when read (to
    // compare the two in tests and benchmarks).
    void setEnabled(bool enabled) {
        enabled_ = enabled;
        clear();
    }
    // Whether libatspi answers an element's role and states from memory.
    static bool cached(AtspiAccessible* element);

    enum class Ask { extents, text, value, actionCount, actionName, role, states, name, description, interfaces };
    struct Request {
        AtspiAccessible* element;
        Ask ask;
        int index = 0;
    };

private:
    // Records one reply; an action count adds the requests for the names.
    void store(const Request& request, DBusMessage* reply, std::vector<Request>& names);
    struct Entry {
        Fetched values;
        std::chrono::steady_clock::time_point time;
    };
    std::unordered_map<std::string, Entry> entries_;
    bool enabled_ = true;  // by bus name + '\n' + object path
};

// The bit of an AT-SPI interface (by D-Bus name) in Fetched::interfaces; 0 for others.
uint32_t interfaceBit(std::string_view name);

// The process's one read-ahead, like libatspi's own state; hold atspiMutex().
ReadAhead& readAhead();

}  // namespace brivane::platform::linux_backend
