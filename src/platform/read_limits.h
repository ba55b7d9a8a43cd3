// How many elements one window read shows: the default, and the bounds a
// request's max_elements is held to; and a screenshot's longest side by
// default. The largest read also bounds what a backend lists of one
// container and what a search walks of one window. Header only: clients that
// describe the parameters (brivane-mcp) include it without linking the
// helper's code.
#pragma once

#include <cstdint>

namespace brivane {

inline constexpr int64_t defaultElementLimit = 350, minElementLimit = 50, maxElementLimit = 3000;
inline constexpr int64_t defaultMaxEdge = 1280;

}  // namespace brivane
