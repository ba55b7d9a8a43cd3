// A window's element tree as numbered lines, line map, order and item maps.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "core/rpc.h"
#include "window/registry.h"

namespace brivane::window {

struct RenderedTree {
    std::string text;                    // every line joined with "\n", plus the truncation line
    std::unordered_map<int64_t, std::string> lines;  // number -> line without indentation
    std::vector<int64_t> order;          // numbers in line order
    bool truncated = false;
    // Elements whose role or child list did not come in time (the
    // application is busy or stopped): the read is missing them.
    size_t unanswered = 0;
    std::vector<core::Json> items;             // with items asked: one item map per shown element, in line order
    // Unnamed generic elements, shown or not, that cover a quarter of the
    // window or more, with their frames (at most a few): where an
    // application may draw what it shows (see window/drawn.h).
    std::vector<std::pair<platform::Element, platform::Rect>> wideUnnamed;
};

constexpr int renderDepthLimit = 40;

// The last line of a read that is missing parts that did not answer.
std::string incompleteNote(size_t unanswered);

// One element as a read shows it, for searches over a read's walk.
struct ShownElement {
    const platform::Element& element;
    int64_t number;
    int depth;
    const std::string& role;                  // as the line writes it ("Button")
    const std::optional<std::string>& label;  // whole, unclipped
    const std::optional<std::string>& value;  // absent for a secure field
    bool focused, enabled;
    const std::string& line;                  // the line, without indentation
    std::vector<std::string> ancestors;       // the shown ancestors' labels, outermost first, clipped
};
using ShownVisitor = std::function<void(const ShownElement&)>;

// Walks the tree depth first, numbering every shown element in `registry`.
// The item maps are built only when `withItems` asks for them (a structured
// read). Never fails: unreadable attributes count as absent, and what did
// not answer in time is counted in `unanswered`.
RenderedTree formatTree(platform::Accessibility& ax, const platform::Element& root, int64_t maxNodes,
                        WindowRegistry& registry, bool withItems = false, const ShownVisitor& visit = {});

}  // namespace brivane::window
