#!/usr/bin/env bash
# The main job: installs what is missing, builds the helper and the reference
# client, and runs an agent-style session (scripts/demo-session.jsonl, one
# request per line) against the built-in simulated demo desktop. Each reply
# is printed as one JSON line.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
BUILD_TARGETS="BrivaneComputerHelper brivane-ctl" scripts/build.sh -DBRIVANE_BENCHMARKS=OFF
export BRIVANE_PLATFORM=sim
unset BRIVANE_SIM_DESKTOP
exec "${BUILD_DIR:-build}/bin/brivane-ctl" "$@" < scripts/demo-session.jsonl
