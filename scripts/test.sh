#!/usr/bin/env bash
# Installs, builds and runs the whole test suite on the simulated desktop.
# The Linux backend's tests need a desktop session: scripts/test-linux.sh runs them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh "$@"
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j2 --timeout 300 -LE linux
