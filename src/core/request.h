// The parameters every window method shares, read once where the method
// begins: which application and window, which element, and whether to settle.
// What they name is checked later, in the method's own order, against these
// values; nothing below a method reads the request itself.
#pragma once

#include <cstdint>
#include <optional>

#include "core/rpc.h"
#include "platform/types.h"

namespace brivane::core {

struct WindowRequest {
    std::optional<int64_t> pidNumber;  // "pid" as a number
    int64_t window = 0;                // "window", 0 when absent
    bool namesElement = false;         // "element" is there, whatever its value
    std::optional<int64_t> element;    // "element" as a number
    bool settle = true;                // false only for a JSON false in "settle"

    // The process id; "missing number 'pid'", or the message of a number
    // that is no process id.
    platform::Pid pid() const;
    // The element number for messages: -1 when "element" is no number.
    int64_t elementNumber() const { return element.value_or(-1); }
};

WindowRequest readWindowRequest(const Json& params);

}  // namespace brivane::core
