// Element numbers per window: one registry per (process id, window index),
// numbers stable across reads and never reused; and the window lookup with
// which every window method begins.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "core/context.h"
#include "core/request.h"
#include "core/rpc.h"

namespace brivane::window {

// How an element looked when it was last shown.
struct ElementDescription {
    std::string role;  // shown role ("Button"), "?" when absent
    std::optional<std::string> label;
    std::optional<platform::Rect> frame;
};

class WindowRegistry {
public:
    static constexpr size_t sizeLimit = 20000;

    std::unordered_map<platform::Element, int64_t, platform::ElementHash> numbers;  // by equality, not hash alone
    std::unordered_map<int64_t, platform::Element> byId;
    std::unordered_map<int64_t, ElementDescription> described;
    int64_t nextId = 0;
    // The window whose elements these numbers name, once a read has numbered
    // any: an index may come to name another window when windows open or close.
    std::optional<platform::Element> window;
    std::unordered_map<int64_t, std::string> shownLines;
    std::vector<int64_t> shownOrder;

    // The element's number, registering it when new.
    int64_t id(const platform::Element& element);

    // A read numbers what it shows through these. An element met for the
    // first time takes the number of its look-alike in the last read (the
    // same parent, depth, role, label and frame: `looks`) when this read has
    // not shown that number yet: an application that makes new objects for
    // the same cells at every question (Qt's header cells) would otherwise be
    // renumbered at every read, and its numbers grow without bound. No
    // number is shown twice in one read.
    void beginRead();
    int64_t idInRead(const platform::Element& element, uint64_t looks);

private:
    std::unordered_map<uint64_t, int64_t> lastLooks_, looks_;
    std::unordered_set<int64_t> shownInRead_;
};

std::string cacheKey(platform::Pid pid, int64_t window);
// The registry for a window, created, or replaced once it holds sizeLimit numbers.
WindowRegistry& registry(core::Context& context, platform::Pid pid, int64_t window);

struct WindowRef {
    platform::Pid pid = 0;
    int64_t index = 0;  // the effective index
    platform::Element element;
    int64_t asked = 0;  // the index the request gave
};

// The registry a read of `window` numbers into. When its index named another
// window at the last read, the numbers of that window are retired: the
// registry starts over, numbering on from where it was, so no number comes
// to name an element of another window.
WindowRegistry& registryForRead(core::Context& context, const WindowRef& window);

// Why a process lists no window to accessibility: "the app has no open
// windows", or, when it shows windows on screen, that none can be read.
std::string noWindowsMessage(core::Context& context, platform::Pid pid);
// The window at an index (0 when out of range); fails with noWindowsMessage.
WindowRef windowAt(core::Context& context, platform::Pid pid, int64_t index);
// The window a request names; checks its pid, then switches on web content
// accessibility before it looks the window up.
WindowRef windowWithWebContent(core::Context& context, const core::WindowRequest& request);

}  // namespace brivane::window
