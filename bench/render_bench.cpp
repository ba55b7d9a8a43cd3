// Rendering, change report and reply serialisation per element on simulated
// windows of 350, 3000 and 20000 elements; memory of a full registry.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <string>

#include "ax/readers.h"
#include "bench_window.h"
#include "platform/sim/desktop.h"
#include "capture/capture.h"
#include "core/context.h"
#include "window/changes.h"
#include "window/registry.h"
#include "window/render.h"

using namespace brivane;
using platform::sim::Desktop;

namespace {

std::unique_ptr<Desktop> windowOf(int count) { return std::make_unique<Desktop>(bench::benchWindowFixture(count)); }

void readAndReport(benchmark::State& state) {
    int count = int(state.range(0));
    bench::InProcessRead read(count);
    for (auto _ : state) benchmark::DoNotOptimize(read.once());
    if (read.shown() != count) state.SkipWithError("tree does not have the intended size");
    state.counters["per_element"] = benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(readAndReport)->Arg(350)->Arg(3000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Structured read: the item maps serialised.
void structuredRead(benchmark::State& state) {
    int count = int(state.range(0));
    auto d = windowOf(count);
    auto root = ax::windows(d->accessibility(), 1).at(0);
    window::WindowRegistry known;
    for (auto _ : state) {
        auto tree = window::formatTree(d->accessibility(), root, count, known, true);
        core::Json reply = {{"items", std::move(tree.items)}};
        benchmark::DoNotOptimize(reply.dump());
    }
    state.counters["per_element"] = benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(structuredRead)->Arg(3000)->Unit(benchmark::kMillisecond);

// Bytes held by a registry filled to its limit by one read (handles included).
void registryMemory(benchmark::State& state) {
    auto d = windowOf(int(window::WindowRegistry::sizeLimit));
    auto root = ax::windows(d->accessibility(), 1).at(0);
    double bytes = 0;
    for (auto _ : state) {
        size_t before = mallinfo2().uordblks;
        auto known = std::make_unique<window::WindowRegistry>();
        {
            auto tree =
                window::formatTree(d->accessibility(), root, int64_t(window::WindowRegistry::sizeLimit), *known);
            known->shownLines = std::move(tree.lines);  // as after a text read
            known->shownOrder = std::move(tree.order);
        }
        size_t after = mallinfo2().uordblks;
        bytes = double(after - before);
        benchmark::DoNotOptimize(known);
    }
    state.counters["bytes"] = bytes;
    state.counters["bytes_per_number"] = bytes / double(window::WindowRegistry::sizeLimit);
}
BENCHMARK(registryMemory)->Iterations(3)->Unit(benchmark::kMillisecond);

// A whole screenshot of a 1600 x 1000 window at the default longest edge:
// window matching, the simulated capture, JPEG at quality 72 and Base64.
void screenshot(benchmark::State& state) {
    auto d = windowOf(350);
    auto root = ax::windows(d->accessibility(), 1).at(0);
    d->nodeOf(root)->attributes["AXSize"] = platform::Value(platform::Size{1600, 1000});
    core::Context context(*d);
    size_t bytes = 0;
    for (auto _ : state) {
        auto shot = capture::captureWindow(context, 1, root, 1280);
        bytes = shot["data"].get_ref<const std::string&>().size();
    }
    state.counters["base64_bytes"] = double(bytes);
}
BENCHMARK(screenshot)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main() and its command line, so --benchmark_filter=readAndReport runs that benchmark
// alone.
BENCHMARK_MAIN();
