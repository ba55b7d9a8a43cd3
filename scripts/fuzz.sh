#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while on a copy
# of its seed corpus in fuzz/corpus/<target>.
#   scripts/fuzz.sh [seconds per target, default 30]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
build=${FUZZ_BUILD_DIR:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBRIVANE_FUZZ=ON -DBRIVANE_TESTS=OFF -DBRIVANE_BENCHMARKS=OFF -DBRIVANE_LINUX_BACKEND=OFF >/dev/null
targets=$(cd fuzz && ls *.cpp | sed 's/\.cpp$//')
# shellcheck disable=SC2086
cmake --build "$build" --target $targets
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for t in $targets; do
  mkdir -p "$work/$t"
  echo "fuzzing $t for ${seconds}s"
  ASAN_OPTIONS=detect_leaks=0 "$build/bin/$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$work/" "$work/$t" "fuzz/corpus/$t" 2>&1 | grep -E '^(#|INFO: seed|stat::number_of_executed_units|==|SUMMARY)' | tail -4
  [ "${PIPESTATUS[0]}" -eq 0 ] || { echo "fuzz target $t failed" >&2; exit 1; }
done
