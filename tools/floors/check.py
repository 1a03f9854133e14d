#!/usr/bin/env python3
"""The floor rule: a folder of src/ includes only the folders on its own floor or below.

    python3 tools/floors/check.py [--source DIR]

The floors are the table of docs/architecture.md, lowest first. The same walk holds the modules'
declared dependencies in CMakeLists.txt to the code: every `km_module(...)` names exactly the
game's modules whose headers its folder includes (library wrappers such as km_stb are not
checked). Exit status 0 when every include runs downward (or stays on its floor) and every
included module is named, 1 with each upward include and missing dependency listed; a named
dependency that nothing includes any more is listed as a reminder.
"""
import argparse
import os
import re
import sys

# Lowest first. A folder may include any folder on an earlier line, and its own.
FLOORS = [
    ["engine/core"],
    ["engine/prefs", "engine/physics", "engine/render", "engine/audio", "engine/input",
     "engine/net", "engine/anim"],
    ["engine/camera", "engine/ui", "engine/services", "engine/video"],
    ["engine/app"],
    ["state"],
    ["sound"],
    ["interface"],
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
MODULE = re.compile(r'^km_module\((km_\w+)\s+src/(\S+)([^)]*)\)', re.M)
# Targets that wrap an outside library rather than one of our folders.
LIBRARY_WRAPPERS = {"km_stb", "km_imgui", "km_recast"}


def declared_modules(cmake_text):
    """{folder under src/: (module, set of declared game modules)} from the km_module calls."""
    out = {}
    for m in MODULE.finditer(cmake_text):
        deps = {d for d in m.group(3).split() if d.startswith("km_") and d not in LIBRARY_WRAPPERS}
        out[m.group(2)] = (m.group(1), deps)
    return out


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
    with open(os.path.join(os.path.abspath(a.source), "CMakeLists.txt"), encoding="utf-8") as f:
        modules = declared_modules(f.read())
    used = {folder: set() for folder in modules}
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
                if tfolder != folder and folder in used:
                    used[folder].add(tfolder)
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
    wrong, unused = [], []
    for folder, (module, deps) in sorted(modules.items()):
        real = {modules[t][0] for t in used[folder] if t in modules}
        for d in sorted(real - deps):
            wrong.append(f"{module} (src/{folder}) includes {d}'s headers but does not name it")
        for d in sorted(deps - real):
            unused.append(f"{module} (src/{folder}) names {d} but includes none of its headers")
    if wrong:
        print("modules that include what CMakeLists.txt does not let them use (add it to km_module):")
        print("\n".join("  " + w for w in wrong))
    if unused:
        # A dependency left over after an include went is only reported: it costs nothing wrong.
        print("dependencies named in CMakeLists.txt and no longer used (remove them):")
        print("\n".join("  " + u for u in unused))
    if unknown or upward or wrong:
        return 1
    print(f"{files} files: every include runs downward; {len(modules)} modules name what they include")
    return 0


if __name__ == "__main__":
    sys.exit(main())
