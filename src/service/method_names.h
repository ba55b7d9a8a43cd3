// The helper's method names, in the order of its method table. The table in
// dispatch.cpp is checked against this list when it compiles, and clients that
// offer one thing per method (brivane-mcp's tools) take the names from here, so
// a method is named in one place. Header only: clients include it without
// linking the helper's code.
#pragma once

#include <array>
#include <string_view>

namespace brivane::service {

inline constexpr std::array<std::string_view, 23> methodNames = {
    "status",        "request_permissions", "list_apps",  "launch_app", "open",
    "get_window_state", "menu_items",     "menu",       "activate",   "click",
    "set_value",     "type_text",         "paste",      "select_text", "restore_front",
    "press_key",     "scroll",            "drag",       "perform_action", "get_text",
    "get_clipboard", "find_elements",     "wait_for",
};

}  // namespace brivane::service
