// What each action method is asked, read from its parameters in one place
// where the method begins. Readers never fail here: what a value must be is
// checked by the method, in the order its messages come in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/request.h"
#include "platform/types.h"

namespace brivane::input {

// A window-relative point, present only when both coordinates are numbers.
std::optional<platform::Point> readPoint(const core::Json& params, const char* xKey, const char* yKey);

struct ClickRequest {
    core::WindowRequest target;
    std::string button;  // "left" unless given
    int64_t count = 1;
    std::optional<platform::Point> at;  // "x" and "y"
};
ClickRequest readClickRequest(const core::Json& params);

struct ScrollRequest {
    core::WindowRequest target;
    std::string direction;  // lowercased, "down" unless given; checked by the method
    int32_t amount = 5;     // 1 to 50
    std::optional<platform::Point> at;
};
ScrollRequest readScrollRequest(const core::Json& params);

struct DragRequest {
    core::WindowRequest target;
    std::optional<platform::Point> from, to;
};
DragRequest readDragRequest(const core::Json& params);

// A method whose one further parameter is a string: "value" of set_value,
// "text" of type_text, paste and select_text, "action" of perform_action,
// "key" of press_key.
struct StringRequest {
    core::WindowRequest target;
    std::optional<std::string> text;
};
StringRequest readStringRequest(const core::Json& params, const char* key);

}  // namespace brivane::input
