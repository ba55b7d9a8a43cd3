// Setting a check box, a toggle or a radio button by its state: pressed when
// it differs from the state asked for, never typed into.
#pragma once

#include <optional>
#include <string>

#include "core/context.h"
#include "core/request.h"
#include "core/rpc.h"
#include "window/registry.h"

namespace brivane::input {

// Whether elements of this role are set by their state.
bool setByState(const std::string& role);
// The state a value asks for ("true", "on", "1", "checked" and their
// opposites, in any case); none for any other text.
std::optional<bool> askedState(const std::string& value);
// Presses the element (accessibility first, then the pointer at its own
// area) when it is not in the state `value` asks for, and answers once it
// reads that state; fails, saying what it reads, when it does not.
core::Json setState(core::Context& context, const core::WindowRequest& target, const window::WindowRef& w,
                    const platform::Element& element, const std::string& role, const std::string& value);

}  // namespace brivane::input
