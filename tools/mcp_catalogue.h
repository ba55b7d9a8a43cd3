// The tools brivane-mcp offers: one per helper method, with the JSON Schema
// of that method's parameters, a description written for the agent in the
// terms of the desktop that answers, and annotations saying what it may change.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace brivane::client {

// One tool per helper method, in the helper's method order: {"name",
// "description", "inputSchema", "annotations"}, worded for `platform` (the
// "platform" of the helper's "status": "linux", "sim" or "macos").
const nlohmann::json& toolCatalogue(const std::string& platform);

// The server's "instructions": how the tools fit together and what the
// parameters many tools share mean, said once.
std::string serverInstructions(const std::string& platform);

}  // namespace brivane::client
