#!/usr/bin/python3
# An element-by-element walk of one application's first window through
# pyatspi, reading what the helper's tree rendering reads of every element:
# role, name, description, states, screen extents, text, action names and
# children. Prints "milliseconds elements".
#   pyatspi_walk.py PID
import sys
import time

import pyatspi


def walk(node, depth):
    node.getRole()
    node.name
    node.description
    node.getState()
    try:
        node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    except NotImplementedError:
        pass
    if node.getRole() != pyatspi.ROLE_PASSWORD_TEXT:
        try:
            node.queryText().getText(0, -1)
        except NotImplementedError:
            pass
    try:
        action = node.queryAction()
        for i in range(action.nActions):
            action.getName(i)
    except NotImplementedError:
        pass
    count = 1
    if depth >= 40:
        return count
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            count += walk(child, depth + 1)
    return count


def main():
    pid = int(sys.argv[1])
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.get_process_id() == pid:
            window = app.getChildAtIndex(0)
            start = time.monotonic()
            walked = walk(window, 0)
            print("%.3f %d" % ((time.monotonic() - start) * 1000, walked))
            return 0
    return 1


sys.exit(main())
