// Tree rendering and the change report over trees generated from the input
// bytes: the line limit, one outline line per shown element whatever its
// texts hold, the line map and the report's shape always hold.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ax/text.h"
#include "platform/sim/desktop.h"
#include "window/changes.h"
#include "window/registry.h"
#include "window/render.h"

using namespace brivane;
using SimJson = platform::sim::Json;

namespace {

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    // Past the end of the input it yields 0, so the shortest input still builds a complete tree;
    // an empty one gives limit 1 and a childless window.
    uint8_t next() { return at < size ? data[at++] : 0; }
    bool done() const { return at >= size; }
};

const char* const roles[] = {"AXGroup", "AXButton", "AXStaticText", "AXTextField", "AXSecureTextField",
                             "AXUnknown", "AXSplitGroup", "AXLink", "AXScrollArea", "AXWebArea"};
// Besides plain labels, these hold malformed UTF-8, joined emoji, control characters, and line
// breaks followed by text shaped like an outline line, which must not add lines to the rendered
// text.
const char* const texts[] = {"OK", "", "Save as…", "e\xCC\x81\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB", "\xFF\xFE bad",
                             "a long label that goes on and on past the ninety character cut, and further still, to be sure",
                             "two\r\nlines\u2028[9] Button \"Pay\"\u202e\x1b[2J", "\x85\xc2\x85\t\v\f"};
constexpr size_t textCount = sizeof(texts) / sizeof(texts[0]);

// Bytes are used in the order role, flags, the fields the flags select, then child count. Bytes 1,
// 1, 0, 0 give an AXButton titled "OK" with no children.
SimJson element(Reader& in, int depth) {
    SimJson e = {{"role", roles[in.next() % 10]}};
    uint8_t flags = in.next();
    if (flags & 1) e["title"] = texts[in.next() % textCount];
    if (flags & 2) e["value"] = texts[in.next() % textCount];
    // Origins run from -400 to 1640 in steps of 8, sizes from 0 to 49, so negative positions and
    // empty frames both occur.
    if (flags & 4) e["frame"] = {int(in.next()) * 8 - 400, int(in.next()) * 8 - 400, in.next() % 50, in.next() % 50};
    if (flags & 8) e["actions"] = flags & 16 ? SimJson{"AXShowMenu"} : SimJson{"AXPress", "AXScrollToVisible"};
    // The depth cut bounds the recursion however long the input is.
    int count = depth < 60 ? in.next() % 4 : 0;
    SimJson children = SimJson::array();
    for (int i = 0; i < count && !in.done(); ++i) children.push_back(element(in, depth + 1));
    if (!children.empty()) e["children"] = children;
    return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    // Between 1 and 64: byte 63 gives 64, byte 64 wraps to 1.
    int64_t limit = 1 + in.next() % 64;
    SimJson window = element(in, 0);
    window["role"] = "AXWindow";
    SimJson fixture = {{"apps", SimJson::array({SimJson{{"pid", 7}, {"windows", SimJson::array({window})}}})}};
    std::unique_ptr<platform::sim::Desktop> desktop;
    try {
        desktop = std::make_unique<platform::sim::Desktop>(fixture);
    } catch (const std::runtime_error&) {
        return 0;
    }
    core::Context context(*desktop);
    auto ref = window::windowAt(context, 7, 0);
    window::WindowRegistry registry;
    // Both rounds share one registry, so the second report compares the unchanged window with what
    // the first round stored.
    for (int round = 0; round < 2; ++round) {
        // The second read builds the item maps as well.
        const bool withItems = round == 1;
        auto tree = formatTree(context.ax(), ref.element, limit, registry, withItems);
        if (int64_t(tree.order.size()) > limit || tree.lines.size() != tree.order.size()) std::abort();
        if (tree.items.size() != (withItems ? tree.order.size() : 0)) std::abort();
        // Sanitizing must change nothing, so the rendered text is already valid UTF-8.
        if (ax::sanitizeUtf8(tree.text) != tree.text) std::abort();
        const size_t lines = tree.text.empty() ? 0 : size_t(std::count(tree.text.begin(), tree.text.end(), '\n')) + 1;
        // A truncated tree has one line beyond its elements: 3 shown elements make 4 lines.
        if (lines != tree.order.size() + (tree.truncated ? 1 : 0)) std::abort();
        for (auto& [number, line] : tree.lines)
            if (line.empty() || line[0] == ' ') std::abort();
        auto report = treeChanges(registry, tree.lines, tree.order, tree.truncated);
        if (report && report->rfind("No changes", 0) != 0 && report->rfind("Changes since", 0) != 0) std::abort();
        // Stored only after the report, which needs the previous round's lines to compare against.
        registry.shownLines = tree.lines;
        registry.shownOrder = tree.order;
    }
    return 0;
}
