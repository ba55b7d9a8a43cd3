#!/usr/bin/env bash
# Drives a real GTK 3 application through the helper on the Linux backend:
# starts a private desktop (Xvfb, session and accessibility buses, openbox),
# opens a small form, reads its window, types a name, presses a button and
# reads the changes. Each reply is printed as one JSON line.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${BRIVANE_DEMO_INSIDE:-}" ]; then
  scripts/install-deps.sh
  BUILD_TARGETS="BrivaneComputerHelper brivane-ctl brivane-test-form" scripts/build.sh -DBRIVANE_BENCHMARKS=OFF
  export BRIVANE_DEMO_INSIDE=1
  exec scripts/desktop-session.sh "$0" "$@"
fi

bin="${BUILD_DIR:-build}/bin"
export BRIVANE_PLATFORM=linux
"$bin/brivane-test-form" "Brivane Form" &
form=$!
trap 'kill $form 2>/dev/null || true' EXIT

# Wait until the form's window is known to the accessibility bus.
for _ in $(seq 50); do
  if "$bin/brivane-ctl" list_apps | grep -q "\"pid\":$form"; then break; fi
  sleep 0.2
done

ctl() { "$bin/brivane-ctl" "$@"; }
number_of() {  # the element number of the first line matching a pattern in a window read
  python3 -c 'import json,re,sys; t=json.loads(sys.stdin.readline())["result"]["tree"]; m=re.search(r"\[(\d+)\] "+sys.argv[1], t); print(m.group(1) if m else "")' "$1"
}
read_once=$(ctl get_window_state pid=$form)
name=$(number_of 'TextField "Name"' <<<"$read_once")
greet=$(number_of 'Button "Greet"' <<<"$read_once")
if [ -z "$name" ] || [ -z "$greet" ]; then
  echo "the form's elements were not found in its window read:" >&2
  echo "$read_once" >&2
  exit 1
fi

# One helper for the whole session, so that the change report compares against the first read.
ctl <<JSON
{"method": "list_apps"}
{"method": "get_window_state", "params": {"pid": $form}}
{"method": "set_value", "params": {"pid": $form, "element": $name, "value": "Ada"}}
{"method": "click", "params": {"pid": $form, "element": $greet}}
{"method": "get_window_state", "params": {"pid": $form, "diff": true}}
{"method": "menu_items", "params": {"pid": $form, "path": ["File"]}}
{"method": "get_window_state", "params": {"pid": $form, "tree": false, "screenshot": true, "max_edge": 320}}
JSON
