// The simulated desktop's fixture loader: any text either loads or fails
// with std::runtime_error; a loaded desktop answers reads.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "ax/readers.h"
#include "platform/sim/desktop.h"

using namespace brivane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<platform::sim::Desktop> desktop;
    try {
        desktop = platform::sim::Desktop::fromText(text);
    } catch (const std::runtime_error&) {
        return 0;
    }
    for (auto& info : desktop->workspace().runningApplications())
        for (auto& w : ax::windows(desktop->accessibility(), info.pid)) {
            (void)ax::text(desktop->accessibility(), w, "AXTitle");
            for (auto& c : ax::children(desktop->accessibility(), w)) (void)ax::frame(desktop->accessibility(), c);
        }
    try {
        desktop->clock().sleep(std::chrono::microseconds(10'000'000));
    } catch (const std::runtime_error&) {
        // A value of the wrong shape met when a change runs: reported, never a crash.
    }
    return 0;
}
