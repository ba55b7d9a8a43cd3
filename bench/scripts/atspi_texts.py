#!/usr/bin/python3
# Prints every name and text of one application's windows through pyatspi,
# one per line: the task benchmark's look at an application from outside the
# helper (the calculator's display).
#   atspi_texts.py PID
import sys

import pyatspi


def walk(node, depth, out):
    if depth > 40:
        return
    try:
        if node.name:
            out.append(node.name)
        try:
            text = node.queryText()
            out.append(text.getText(0, -1))
        except NotImplementedError:
            pass
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            if child is not None:
                walk(child, depth + 1, out)
    except Exception:
        pass  # an element that went away while it was looked at


pid = int(sys.argv[1])
out = []
for app in pyatspi.Registry.getDesktop(0):
    try:
        if app is not None and app.get_process_id() == pid:
            walk(app, 0, out)
    except Exception:
        pass
print("\n".join(t for t in out if t))
