// The tools brivane-mcp offers: one per helper method, with the JSON Schema
// of that method's parameters and a description written for the agent.
#pragma once

#include <nlohmann/json.hpp>

namespace brivane::client {

// One tool per helper method, in the helper's method order: {"name", "description", "inputSchema"}.
const nlohmann::json& toolCatalogue();

}  // namespace brivane::client
