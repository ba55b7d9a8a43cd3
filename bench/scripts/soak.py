#!/usr/bin/env python3
"""A bounded soak of the helper on the real desktop: mixed requests against
one application, with the helper's resident size and open descriptors
sampled as it goes. Run inside a private desktop:

    scripts/desktop-session.sh bench/scripts/soak.py build/bin [requests, default 5000]

Starts the test form (GTK 3) and brivane-ctl (which starts the helper), then
sends reads (text, diff, structured, screenshot), list_apps, menu_items and
actions without settling (clicks, typing, keys), in a fixed rotation. Prints
one row per 500 requests: requests, errors so far, RSS (MB), descriptors,
median request time (ms).
"""
import json
import os
import statistics
import subprocess
import sys
import time

bin_dir = sys.argv[1]
total = int(sys.argv[2]) if len(sys.argv) > 2 else 5000
env = dict(os.environ, BRIVANE_PLATFORM="linux")
app = subprocess.Popen([bin_dir + "/brivane-test-form"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
ctl = subprocess.Popen([bin_dir + "/brivane-ctl"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, env=env)
next_id = 0


def call(method, params=None):
    global next_id
    next_id += 1
    ctl.stdin.write(json.dumps({"id": next_id, "method": method, "params": params or {}}) + "\n")
    ctl.stdin.flush()
    return json.loads(ctl.stdout.readline())


helper_pid = call("status")["result"]["pid"]
pid = app.pid
for _ in range(100):
    if "result" in call("get_window_state", {"pid": pid}):
        break
    time.sleep(0.1)
tree = call("get_window_state", {"pid": pid})["result"]["tree"]
numbers = {}
for line in tree.splitlines():
    line = line.strip()
    for name in ("Button \"Copy\"", "TextField", "CheckBox"):
        if name in line and name not in numbers:
            numbers[name] = int(line[1:line.index("]")])

rotation = [
    ("get_window_state", {"pid": pid}),
    ("get_window_state", {"pid": pid, "diff": True}),
    ("get_window_state", {"pid": pid, "structured": True}),
    ("list_apps", {}),
    ("menu_items", {"pid": pid, "path": ["File"]}),
    ("click", {"pid": pid, "element": numbers.get("CheckBox", 1), "settle": False}),
    ("type_text", {"pid": pid, "element": numbers.get("TextField", 1), "text": "soak ", "settle": False}),
    ("press_key", {"pid": pid, "key": "ctrl+a", "settle": False}),
    ("get_window_state", {"pid": pid, "screenshot": True, "tree": False, "max_edge": 400}),
    ("status", {}),
]


def sample():
    with open(f"/proc/{helper_pid}/status") as f:
        rss = next(int(l.split()[1]) for l in f if l.startswith("VmRSS:")) / 1024
    return rss, len(os.listdir(f"/proc/{helper_pid}/fd"))


print("requests errors rss_mb fds median_ms")
errors, times = 0, []
for n in range(1, total + 1):
    method, params = rotation[n % len(rotation)]
    start = time.monotonic()
    reply = call(method, params)
    times.append((time.monotonic() - start) * 1000)
    errors += "error" in reply
    if n % 500 == 0:
        rss, fds = sample()
        print(f"{n} {errors} {rss:.1f} {fds} {statistics.median(times):.1f}", flush=True)
        times = []
ctl.stdin.close()
ctl.wait(timeout=30)
app.terminate()
