// The display-text helpers run once per rendered line: clip on short ASCII
// titles (the common case), long ASCII values, and texts that need grapheme
// segmentation; a break iterator created per call is the baseline.
#include <benchmark/benchmark.h>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>

#include "ax/text.h"

using namespace brivane;

namespace {

const std::string shortAscii = "Save changes";
const std::string longAscii(400, 'x');
const std::string unicodeText = [] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "e\u0301 \U0001F468\u200D\U0001F469\u200D\U0001F467 ";
    return s;
}();

void clipShortAscii(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ax::clip(shortAscii));
}
void clipLongAscii(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ax::clip(longAscii));
}
void clipUnicode(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ax::clip(unicodeText));
}

// What every clip cost when it made its own break iterator.
void freshBreakIterator(benchmark::State& state) {
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(shortAscii);
    for (auto _ : state) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        it->setText(text);
        benchmark::DoNotOptimize(it->next());
    }
}

void actionLabels(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(ax::actionLabel("AXPress"));
        benchmark::DoNotOptimize(ax::actionLabel("Name:Reply\nTarget:0x0\nSelector:reply:"));
    }
}

}  // namespace

BENCHMARK(clipShortAscii);
BENCHMARK(clipLongAscii);
BENCHMARK(clipUnicode);
BENCHMARK(freshBreakIterator);
BENCHMARK(actionLabels);
BENCHMARK_MAIN();
