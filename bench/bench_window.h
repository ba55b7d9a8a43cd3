// The simulated window the read benchmarks share: `count` shown elements in
// labelled groups of nine controls each, with an unlabelled group in between
// that the rendering flattens.
#pragma once

#include <memory>
#include <string>

#include "ax/readers.h"
#include "core/rpc.h"
#include "platform/sim/desktop.h"
#include "window/changes.h"
#include "window/registry.h"
#include "window/render.h"

namespace brivane::bench {

inline platform::sim::Json benchWindowFixture(int count) {
    using FixtureJson = platform::sim::Json;
    FixtureJson groups = FixtureJson::array();
    int made = 1;  // the window
    for (int g = 0; made < count; ++g) {
        FixtureJson controls = FixtureJson::array();
        ++made;
        for (int i = 0; i < 9 && made < count; ++i, ++made) {
            double y = 10 + (made % 500);
            if (i % 3 == 0)
                controls.push_back({{"role", "AXButton"}, {"title", "Action " + std::to_string(made)}, {"actions", {"AXPress"}}, {"frame", {20, y, 80, 20}}});
            else if (i % 3 == 1)
                controls.push_back({{"role", "AXTextField"}, {"description", "Field " + std::to_string(made)}, {"value", "some text value"}, {"frame", {120, y, 200, 20}}});
            else
                controls.push_back({{"role", "AXCheckBox"}, {"title", "Option " + std::to_string(made)}, {"value", made % 2}, {"actions", {"AXPress"}}, {"frame", {340, y, 20, 20}}});
        }
        groups.push_back({{"role", "AXGroup"}, {"title", "Section " + std::to_string(g)}, {"children", {{{"role", "AXGroup"}, {"children", controls}}}}});
    }
    return {{"apps", {{{"pid", 1}, {"windows", {{{"role", "AXWindow"}, {"title", "Bench"}, {"frame", {0, 0, 800, 600}}, {"children", groups}}}}}}}};
}

// What a "get_window_state" text read with "diff" costs inside the helper,
// without the request around it: the window rendered into a registry that
// already knows every element, the change report against the previous read,
// and the reply serialised.
class InProcessRead {
public:
    explicit InProcessRead(int count)
        : count_(count), desktop_(std::make_unique<platform::sim::Desktop>(benchWindowFixture(count))),
          root_(ax::windows(desktop_->accessibility(), 1).at(0)) {
        auto first = window::formatTree(desktop_->accessibility(), root_, count_, known_);
        shown_ = int64_t(first.order.size());
        known_.shownLines = std::move(first.lines);
        known_.shownOrder = std::move(first.order);
    }
    // Elements in the first read: the window's intended size when all is well.
    int64_t shown() const { return shown_; }
    std::string once() {
        auto tree = window::formatTree(desktop_->accessibility(), root_, count_, known_);
        auto report = window::treeChanges(known_, tree.lines, tree.order, tree.truncated);
        core::Json reply = {{"pid", 1}, {"window", 0}, {"title", "Bench"}, {"tree", report ? *report : tree.text},
                            {"elements", tree.order.size()}, {"truncated", tree.truncated}};
        return reply.dump();
    }

private:
    int count_;
    std::unique_ptr<platform::sim::Desktop> desktop_;
    platform::Element root_;
    window::WindowRegistry known_;
    int64_t shown_ = 0;
};

}  // namespace brivane::bench
