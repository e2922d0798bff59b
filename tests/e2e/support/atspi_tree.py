#!/usr/bin/env python3
"""Prints, as JSON, the accessible tree a screen reader sees of one program:
{window name: [[role, name], ...]} for every window of the application named
on the command line, read through AT-SPI (pyatspi) on the session's
accessibility bus. Prints {} while the program is not on the bus yet."""
import json
import sys

import pyatspi

MAX_NODES = 20000


def walk(node, out):
    stack = [node]
    while stack and len(out) < MAX_NODES:
        acc = stack.pop()
        try:
            out.append([acc.getRoleName(), acc.name or ""])
            children = [acc.getChildAtIndex(i) for i in range(acc.childCount)]
        except Exception:  # a node that went away while being read
            continue
        stack.extend(reversed([c for c in children if c is not None]))


def main():
    wanted = sys.argv[1]
    result = {}
    for app in pyatspi.Registry.getDesktop(0):
        try:
            if app is None or app.name != wanted:
                continue
            for i in range(app.childCount):
                window = app.getChildAtIndex(i)
                if window is None:
                    continue
                nodes = []
                walk(window, nodes)
                result[window.name or ""] = nodes
        except Exception:
            continue
    print(json.dumps(result))


main()
