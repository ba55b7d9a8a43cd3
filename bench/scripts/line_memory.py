#!/usr/bin/env python3
"""Peak resident memory of the helper around one long request line.

    bench/scripts/line_memory.py build/bin/BrivaneComputerHelper [bytes, default 100000000]

Starts the helper on the simulated desktop, authenticates, sends one "status"
request padded to the given size and then a short one, and prints the helper's
peak resident size (VmHWM) before and after with both replies' starts.
"""
import os
import socket
import subprocess
import sys
import tempfile
import time

helper = sys.argv[1]
size = int(sys.argv[2]) if len(sys.argv) > 2 else 100_000_000
folder = tempfile.mkdtemp()
token = "k" * 40
with open(folder + "/token", "w") as f:
    f.write(token)
process = subprocess.Popen([helper, "--socket", folder + "/s", "--token-file", folder + "/token"],
                           env=dict(os.environ, BRIVANE_PLATFORM="sim"))
for _ in range(200):
    if os.path.exists(folder + "/s"):
        break
    time.sleep(0.05)


def peak():
    with open(f"/proc/{process.pid}/status") as status:
        return next(line.split()[1] for line in status if line.startswith("VmHWM")) + " kB"


connection = socket.socket(socket.AF_UNIX)
connection.connect(folder + "/s")
replies = connection.makefile("rb")
connection.sendall(('{"token":"%s"}\n' % token).encode())
replies.readline()
print("peak before:", peak())
connection.sendall(b'{"id":1,"method":"status","pad":"')
chunk = b"x" * (1 << 20)
for _ in range(0, size, len(chunk)):
    connection.sendall(chunk)
connection.sendall(b'"}\n{"id":2,"method":"status"}\n')
print(replies.readline()[:100].decode())
print(replies.readline()[:40].decode())
print("peak after:", peak())
replies.close()
connection.close()
process.wait(timeout=10)
