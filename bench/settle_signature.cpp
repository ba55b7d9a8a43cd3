// Cost of one settle sample: the signature of a window at the visiting
// limit (600 elements), with and without a large focused text.
#include <benchmark/benchmark.h>

#include "platform/sim/desktop.h"
#include "window/settle.h"

using namespace brivane;
using SimJson = platform::sim::Json;

namespace {

std::unique_ptr<platform::sim::Desktop> windowOf(size_t rows, size_t focusedBytes) {
    SimJson cells = SimJson::array();
    for (size_t i = 0; i < rows; ++i)
        cells.push_back({{"role", "AXRow"},
                         {"children", SimJson::array({{{"role", "AXStaticText"}, {"value", "Row " + std::to_string(i) + std::string(60, 'x')}},
                                                      {{"role", "AXButton"}, {"title", "Open"}}})}});
    cells.push_back({{"id", "field"}, {"role", "AXTextArea"}, {"value", std::string(focusedBytes, 'a')}});
    SimJson app = {{"pid", 1}, {"focused", "field"},
                   {"windows", SimJson::array({{{"id", "w"}, {"role", "AXWindow"}, {"title", "Big"}, {"children", cells}}})}};
    return std::make_unique<platform::sim::Desktop>(SimJson{{"apps", SimJson::array({app})}});
}

void signature(benchmark::State& state) {
    auto desktop = windowOf(size_t(state.range(0)), size_t(state.range(1)));
    core::Context context(*desktop);
    auto window = desktop->elementFor(desktop->findNode("w"));
    for (auto _ : state) benchmark::DoNotOptimize(window::settleSignature(context, 1, window));
}

}  // namespace

// rows × 3 elements per row; focused text in bytes
BENCHMARK(signature)->Args({10, 100})->Args({200, 100})->Args({200, 1 << 20})->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
