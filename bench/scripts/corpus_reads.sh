#!/usr/bin/env bash
# Reads the windows of a few desktop applications through brivane-ctl and
# stores each read's tree text, one file per application and read, to compare
# the reads of two builds byte for byte:
#   bench/scripts/corpus_reads.sh OUT_DIR [APP...]
#   diff -r before/ after/
# Runs inside its own desktop session (scripts/desktop-session.sh) unless
# one is already there. Default applications: gtk3-widget-factory, mousepad,
# featherpad. Each window is read twice by one helper (a cold read and a warm
# one) and once more by a second helper with its read-ahead left as it is.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ -z "${BRIVANE_CORPUS_INSIDE:-}" ]; then
  export BRIVANE_CORPUS_INSIDE=1
  exec scripts/desktop-session.sh "$0" "$@"
fi
out=${1:?usage: $0 OUT_DIR [APP...]}
shift
apps=("$@")
[ ${#apps[@]} -gt 0 ] || apps=(gtk3-widget-factory mousepad featherpad)
bin="${BUILD_DIR:-build}/bin"
export BRIVANE_PLATFORM=linux
mkdir -p "$out"

trees() {  # one tree per reply line, each into "$1.N.txt"
  /usr/bin/python3 -c '
import json, sys
prefix = sys.argv[1]
for n, line in enumerate(sys.stdin, 1):
    reply = json.loads(line)
    result = reply.get("result") or {}
    text = result.get("tree", "") if isinstance(result, dict) else ""
    if not text:
        text = "(no tree) " + json.dumps(reply.get("error", reply)) + "\n"
    with open(f"{prefix}.{n}.txt", "w") as f:
        f.write(text)
' "$1"
}

for app in "${apps[@]}"; do
  "$app" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 100); do
    if "$bin/brivane-ctl" list_apps | grep -q "\"pid\":$pid,.*\"windows\":\[{"; then break; fi
    sleep 0.2
  done
  sleep 2  # let the window finish drawing
  printf '{"method": "get_window_state", "params": {"pid": %d}}\n{"method": "get_window_state", "params": {"pid": %d}}\n' \
    "$pid" "$pid" | "$bin/brivane-ctl" | trees "$out/$app"
  "$bin/brivane-ctl" get_window_state pid=$pid | trees "$out/$app.fresh"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
done
ls -l "$out"
