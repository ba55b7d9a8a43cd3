#!/usr/bin/env bash
# Installs what the Linux backend needs, builds its tests and runs the
# "linux"-labelled tests inside a private desktop session.
#   scripts/test-linux.sh [build directory]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-linux}

bash scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DBRIVANE_BENCHMARKS=OFF >/dev/null
nice ninja -C "$build" -j"$(nproc)" brivane_linux_tests brivane-ctl BrivaneComputerHelper
scripts/desktop-session.sh ctest --test-dir "$build" -L linux --output-on-failure --timeout 600
