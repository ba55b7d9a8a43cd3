// The change report: what appeared, changed or disappeared since a window's
// last text read, or nothing when the full text should be sent instead.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>
#include <string>
#include <vector>

#include "window/registry.h"

namespace brivane::window {

// Reads `known`'s last shown state and never changes it.
std::optional<std::string> treeChanges(const WindowRegistry& known, const std::unordered_map<int64_t, std::string>& lines,
                                       const std::vector<int64_t>& order, bool truncated);

}  // namespace brivane::window
