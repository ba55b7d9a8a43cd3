#!/usr/bin/env python3
"""A stand-in for the helper whose answers the test controls, for what the
simulated desktop cannot show: a call that takes a while. It speaks the
helper's line protocol on --socket; "click" is answered only once the file
named by the click's "hold" parameter exists; "drag" ends the process."""
import json, os, socket, sys, time

args = dict(zip(sys.argv[1::2], sys.argv[2::2]))
token = open(args["--token-file"]).read().strip()
os.unlink(args["--token-file"])
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(args["--socket"])
server.listen(1)
connection, _ = server.accept()
lines = connection.makefile("rb")
assert json.loads(lines.readline())["token"] == token
connection.sendall(b'{"result": {"authenticated": true, "version": "9.9"}}\n')
for line in lines:
    request = json.loads(line)
    method, params = request["method"], request.get("params", {})
    if method == "drag":
        sys.exit(3)
    if method == "click":
        # Bounded, so that a failed test leaves nothing running.
        deadline = time.monotonic() + 60
        while not os.path.exists(params["hold"]) and time.monotonic() < deadline:
            time.sleep(0.02)
    result = {"platform": "linux"} if method == "status" else {"ok": True, "method": method}
    connection.sendall((json.dumps({"jsonrpc": "2.0", "id": request["id"], "result": result}) + "\n").encode())
