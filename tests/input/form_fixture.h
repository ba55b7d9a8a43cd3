// The small form application most input tests act on.
#pragma once

#include <memory>
#include <string>

#include "platform/sim/desktop.h"
#include "core/context.h"

namespace brivane::testing {

// Loads the form desktop from its JSON fixture and reads node values back as text; this process id
// must match the form's entry in that file.
constexpr platform::Pid formPid = 700;

inline std::unique_ptr<platform::sim::Desktop> formDesktop() {
    return platform::sim::Desktop::fromFile(std::string(BRIVANE_FIXTURES_DIR) + "/input-form.json");
}

// Numbers come back with six decimals, so 1 reads "1.000000".
inline std::string valueOf(platform::sim::Desktop& desktop, const std::string& id) {
    auto node = desktop.findNode(id);
    if (!node) return "<gone>";
    auto& value = node->attributes["AXValue"];
    if (auto text = value.get<std::string>()) return *text;
    if (auto number = value.number()) return std::to_string(*number);
    return "<none>";
}

}  // namespace brivane::testing
