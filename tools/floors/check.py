#!/usr/bin/env python3
"""The floor rule: a folder of src/ includes only the folders on its own floor or below.

    python3 tools/floors/check.py [--source DIR]

The floors are the table of docs/architecture.md, lowest first. Exit status 0 when every include
runs downward (or stays on its floor), 1 with each upward include listed.
"""
import argparse
import os
import re
import sys

# Lowest first. A folder may include any folder on an earlier line, and its own.
FLOORS = [
    ["platform/core"],
    ["platform/prefs", "platform/physics", "platform/render", "platform/audio", "platform/input",
     "platform/net", "platform/anim"],
    ["platform/camera", "platform/ui", "platform/services", "platform/video"],
    ["platform/app"],
    ["state"],
    ["content"],
    ["world"],
    ["services"],
    ["store"],
    ["vehicle"],
    ["level"],
    ["hud"],
    ["levelend"],
    ["interim"],
    ["frontend"],
    ["garage"],
    ["customisation"],
]
# The program's own entry point sits above every floor.
TOP = len(FLOORS)

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def floor_of(path):
    """The floor and folder of a path relative to src/ (or of an include's target)."""
    if "/" not in path and path.endswith(".cpp"):
        return TOP, path
    for level, folders in enumerate(FLOORS):
        for folder in folders:
            if path == folder or path.startswith(folder + "/"):
                return level, folder
    return None, None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    a = ap.parse_args()
    src = os.path.join(os.path.abspath(a.source), "src")
    upward, unknown = [], set()
    files = 0
    for here, _, names in os.walk(src):
        for name in names:
            if not name.endswith((".cpp", ".hpp", ".h")):
                continue
            rel = os.path.relpath(os.path.join(here, name), src)
            level, folder = floor_of(rel)
            if level is None:
                unknown.add(os.path.dirname(rel))
                continue
            files += 1
            with open(os.path.join(here, name), encoding="utf-8", errors="replace") as f:
                text = f.read()
            for m in INCLUDE.finditer(text):
                target = m.group(1)
                tlevel, tfolder = floor_of(target)
                if tlevel is None:
                    continue   # a library's header, or one beside the file
                if tlevel > level:
                    line = text.count("\n", 0, m.start()) + 1
                    upward.append(f"src/{rel}:{line}: {folder} (floor {level}) includes {target} ({tfolder}, floor {tlevel})")
    if unknown:
        print("folders on no floor (add them to tools/floors/check.py and docs/architecture.md):")
        for u in sorted(unknown):
            print("  src/" + u)
    if upward:
        print("includes that run upward:")
        print("\n".join("  " + u for u in upward))
    if unknown or upward:
        return 1
    print(f"{files} files: every include runs downward")
    return 0


if __name__ == "__main__":
    sys.exit(main())
