// The simulated desktop's fixture loader: any text either loads or fails
// with a std::runtime_error that says why. A loaded desktop answers reads:
// every window of every application renders with one line per shown element,
// the same lines and numbers when read again while nothing changes, and its
// timers run as its clock passes (a change of the wrong shape met on the way
// is a std::runtime_error, never a crash).
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "ax/readers.h"
#include "ax/text.h"
#include "platform/sim/desktop.h"
#include "window/registry.h"
#include "window/render.h"

using namespace brivane;

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

void readsAnswer(platform::sim::Desktop& desktop) {
    auto& ax = desktop.accessibility();
    for (auto& app : desktop.workspace().runningApplications()) {
        auto windows = ax::windows(ax, app.pid);
        check(ax::windows(ax, app.pid) == windows);
        for (auto& window : windows) {
            window::WindowRegistry registry;
            window::RenderedTree first = formatTree(ax, window, 350, registry, true);
            check(first.lines.size() == first.order.size() && first.items.size() == first.order.size());
            const size_t lines = first.text.empty() ? 0 : size_t(std::count(first.text.begin(), first.text.end(), '\n')) + 1;
            check(lines == first.order.size() + (first.truncated ? 1 : 0));
            check(ax::isValidUtf8(first.text));
            window::RenderedTree again = formatTree(ax, window, 350, registry, true);
            check(again.text == first.text && again.order == first.order);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<platform::sim::Desktop> desktop;
    try {
        desktop = platform::sim::Desktop::fromText(text);
    } catch (const std::runtime_error& error) {
        check(*error.what() != '\0');
        return 0;
    }
    readsAnswer(*desktop);
    const double start = desktop->clock().now();
    try {
        desktop->clock().sleep(std::chrono::microseconds(10'000'000));
    } catch (const std::runtime_error& error) {
        check(*error.what() != '\0');
        return 0;
    }
    check(desktop->clock().now() - start >= 10.0 - 1e-6);
    readsAnswer(*desktop);
    return 0;
}
