// "find_elements": the elements of a window, or of every window of an
// application, that match a query, numbered as a read numbers them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/rpc.h"

namespace brivane::window {

enum class ElementState { enabled, focused, checked, selected };

struct ElementQuery {
    std::optional<std::string> role;  // as lines write it ("Button")
    std::optional<std::string> text;  // contained in the label or the value
    std::vector<ElementState> states;
    // What the query asks for, for messages: role Button, text "Save", checked.
    std::string describe() const;
};

// "role", "text" and "states" of a request; fails on an empty query, an
// unknown role or state, and values of the wrong type.
ElementQuery readQuery(const core::Json& params);
// Whether the request holds any part of a query.
bool hasQuery(const core::Json& params);

struct FoundElements {
    std::vector<core::Json> matches;  // {"window", "element", "line", "ancestors"}, at most the limit
    bool truncated = false;     // more matched than the limit
    bool incomplete = false;    // parts of a window did not answer in time
};

// The windows a request names: `window`, or every window of the app when it
// names none. Fails for a window that is not there.
std::vector<int64_t> requestedWindows(core::Context& context, platform::Pid pid, std::optional<int64_t> window);
// Walks the windows as a read does, registering every shown element.
FoundElements findElements(core::Context& context, platform::Pid pid, const std::vector<int64_t>& windows,
                           const ElementQuery& query, int64_t limit);

core::Json findElementsMethod(core::Context& context, const core::Json& params);

}  // namespace brivane::window
