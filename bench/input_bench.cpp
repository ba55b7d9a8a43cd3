// Cost of the input layer itself, on the simulated desktop (its virtual clock
// makes the fixed waits free, so what remains is parsing, chunking, element
// targeting and event delivery).
#include <benchmark/benchmark.h>

#include "input/actions.h"
#include "input/events.h"
#include "platform/sim/desktop.h"
#include "window/registry.h"

namespace {

using namespace brivane;
using platform::sim::Desktop;

const char* const formFixture = R"({"apps": [{"pid": 7, "active": true, "focused": "field", "windows": [
  {"role": "AXWindow", "frame": [0, 0, 800, 600], "children": [
    {"id": "field", "role": "AXTextField", "value": "", "frame": [10, 10, 300, 24],
     "settable": ["AXValue", "AXFocused", "AXSelectedText", "AXSelectedTextRange"]},
    {"id": "button", "role": "AXButton", "title": "Go", "frame": [10, 50, 80, 24], "actions": ["AXPress"]}]}]}]})";

void pressKeyCombination(benchmark::State& state) {
    auto desktop = Desktop::fromText(R"({})");
    core::Context context(*desktop);
    for (auto _ : state) {
        input::pressKey(context, "cmd+shift+Page_Up");
        if (desktop->postedEvents().size() > 10000) desktop->clearPostedEvents();
    }
}
BENCHMARK(pressKeyCombination);

// Typing into a focused field: chunking plus the desktop's text editing.
void typeIntoField(benchmark::State& state) {
    std::string text(size_t(state.range(0)), 'x');
    for (auto _ : state) {
        state.PauseTiming();
        auto desktop = Desktop::fromText(formFixture);
        core::Context context(*desktop);
        state.ResumeTiming();
        input::typeText(context, text);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(typeIntoField)->Arg(64)->Arg(1024);

// One "click" request on the quiet route: window lookup, element lookup, press, settle.
void clickMethodAccessibility(benchmark::State& state) {
    auto desktop = Desktop::fromText(formFixture);
    core::Context context(*desktop);
    int64_t number = window::registry(context, 7, 0).id(desktop->elementFor(desktop->findNode("button")));
    core::Json params = {{"pid", 7}, {"element", number}, {"settle", false}};
    for (auto _ : state) benchmark::DoNotOptimize(input::clickMethod(context, params));
}
BENCHMARK(clickMethodAccessibility);

}  // namespace

BENCHMARK_MAIN();
