#!/usr/bin/env python3
"""The placement report: which registered component types the real game never puts in a scene.

Plays the tours in tools/placement/tours/ (headless scripts on the real game from Boot: every
chapter over a sample of its levels, free drive by day and night, the front-end screens, pause,
revive, interim, level end, garage, customisation and the stores), each in its own game with a
fresh data folder. A tour dumps the scene trees with the `tree` verb into its working folder at
the moments that matter ("*.tree.json"). The report lists every registered component type that
appears in none of the dumps (a type counts as seen when a seen component derives from it).

Types the game rightly never places are kept in tools/placement/absent.txt, one a line:
"TypeName: reason". The run fails when a type is missing from the trees and not on that list,
when a listed type was seen after all (the line is stale), when a listed type is not registered,
or when a tour fails. A line whose reason says "(in progress)" is work another change is doing:
once its type is placed the report asks for the line to go, without failing.

    tools/placement/placement.py [--game build/kestrelmark] [--jobs 4] [--tour NAME ...]
                                 [--keep DIR] [--out report.md]
"""
import argparse
import concurrent.futures
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
IN_PROGRESS = "(in progress)"

# The chapter tours: each chapter's game mode and the levels sampled from its table (the first
# ones, which are laid out by hand, and generated ones across the table up to its last level).
# The first level of each is driven to its win by the autopilot, through the interim screen to
# the level end; the others are dumped at their start and after a few seconds of driving.
CHAPTERS = [
    ("License", [1, 2, 3, 4, 5, 6, 9, 17, 29, 40, 77, 120, 181, 240]),
    ("ParkingGarage", [1, 2, 3, 4, 7, 15, 33, 42, 58, 80]),
    ("CarControl", [1, 2, 3, 4, 8, 19, 44, 63, 80]),
    ("RoadSigns", [1, 2, 3, 4, 6, 11, 15, 20]),
    ("Night", [1, 2, 3, 4, 9, 14, 22, 30]),
    ("Weather", [1, 2, 3, 4, 8, 9, 17, 31, 50]),
]

CHAPTER_START = """# The {mode} chapter over a sample of its levels (written by tools/placement/placement.py).
pref set int VrelGDPRPopupShown 1
load Boot
wait 6 until scene ChapterSelect active
frames 2
pref set string GameMode {mode}
"""

CHAPTER_LEVEL = """call Content LoadNextLevel {level}
wait 6 until exists "AllCarsContainer/Mini_Cooper(Clone)"
frames 2
tree "" {mode}-{level}.tree.json
pointer 0 640 360 began
frames 1
pointer 0 640 360 ended
autopilot on
seconds 8
tree "" {mode}-{level}-drive.tree.json
"""

CHAPTER_WIN = """wait 240 until scene InterimScreen active
frames 2
tree "" {mode}-{level}-interim.tree.json
wait 8 until active Canvas/SafeArea/XPPanel/Window/OK true
tap Canvas/SafeArea/XPPanel/Window/OK
wait 6 until active Canvas/SafeArea/XPPanel false
tap Canvas/SafeArea/Next
wait 4 until scene GameOver active
frames 2
tree "" {mode}-{level}-levelend.tree.json
seconds 3
tree "" {mode}-{level}-levelend-later.tree.json
"""


def chapter_tour(mode, levels):
    text = CHAPTER_START.format(mode=mode)
    for i, level in enumerate(levels):
        text += CHAPTER_LEVEL.format(mode=mode, level=level)
        if i == 0:
            text += CHAPTER_WIN.format(mode=mode, level=level)
    return text


def read_absent(path):
    """The reasoned list: {type: reason}, and the lines that do not parse."""
    absent, bad = {}, []
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            name, sep, reason = line.partition(":")
            if not sep or not name.strip() or not reason.strip():
                bad.append(f"{os.path.basename(path)}:{n}: expected 'TypeName: reason', got '{line}'")
                continue
            absent[name.strip()] = reason.strip()
    return absent, bad


def types_in_tree(node, out):
    if isinstance(node, dict):
        for c in node.get("components", []):
            if isinstance(c, dict) and "type" in c:
                out.add(c["type"])
        for key in ("objects", "children"):
            for child in node.get(key, []):
                types_in_tree(child, out)
    elif isinstance(node, list):
        for child in node:
            types_in_tree(child, out)


def run_tour(game, tour, work, timeout):
    """Plays one tour (a script file, or a (name, text) pair) in its own folder; returns
    (name, ok, output, seen types, dumps)."""
    if isinstance(tour, tuple):
        name, text = tour
        folder = os.path.join(work, name)
        os.makedirs(folder, exist_ok=True)
        tour = os.path.join(folder, name + ".km")
        with open(tour, "w") as f:
            f.write(text)
    else:
        name = os.path.splitext(os.path.basename(tour))[0]
        folder = os.path.join(work, name)
        os.makedirs(folder, exist_ok=True)
    try:
        run = subprocess.run([game, "--headless", "--temp-data-dir", "--script", tour], cwd=folder,
                             capture_output=True, text=True, timeout=timeout,
                             env=dict(os.environ, SDL_AUDIODRIVER="dummy"))
        ok, out = run.returncode == 0, run.stdout + run.stderr
    except subprocess.TimeoutExpired:
        ok, out = False, f"{name}: did not finish within {timeout} s"
    seen, dumps = set(), 0
    for path in sorted(glob.glob(os.path.join(folder, "*.tree.json"))):
        with open(path, encoding="utf-8") as f:
            types_in_tree(json.load(f), seen)
        dumps += 1
    return name, ok, out, seen, dumps


def registered_types(game, work):
    """{type: [bases]} from the game's own registry."""
    script = os.path.join(work, "components.km")
    with open(script, "w") as f:
        f.write("components components.json\n")
    subprocess.run([game, "--headless", "--temp-data-dir", "--script", script], cwd=work,
                   capture_output=True, text=True, timeout=120, check=True)
    with open(os.path.join(work, "components.json"), encoding="utf-8") as f:
        return {t["type"]: t["bases"] for t in json.load(f)}


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--game", default=os.path.join(HERE, "..", "..", "build", "kestrelmark"))
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--tour", action="append", help="only these tours (file names without .km)")
    ap.add_argument("--absent", default=os.path.join(HERE, "absent.txt"))
    ap.add_argument("--keep", help="keep the tours' folders (the tree dumps) here")
    ap.add_argument("--out", help="also write the report to this file")
    ap.add_argument("--timeout", type=int, default=600, help="seconds a tour may take")
    a = ap.parse_args()

    tours = [("chapter_" + m, chapter_tour(m, levels)) for m, levels in CHAPTERS]
    tours += sorted(glob.glob(os.path.join(HERE, "tours", "*.km")))
    if a.tour:
        tours = [t for t in tours if (t[0] if isinstance(t, tuple) else os.path.splitext(os.path.basename(t))[0]) in a.tour]
    work = a.keep or tempfile.mkdtemp(prefix="km-placement-")
    os.makedirs(work, exist_ok=True)
    try:
        registry = registered_types(os.path.abspath(a.game), work)
        with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
            results = list(pool.map(lambda t: run_tour(os.path.abspath(a.game), t, work, a.timeout), tours))
    finally:
        if not a.keep:
            shutil.rmtree(work, ignore_errors=True)

    seen = set()
    for _, _, _, s, _ in results:
        seen |= s
    covered = set(seen)
    for t in seen:
        covered.update(registry.get(t, []))
    absent, bad = read_absent(a.absent)
    whole = not a.tour   # a partial run cannot judge the list
    never = sorted(t for t in registry if t not in covered)
    unlisted = [t for t in never if t not in absent]
    stale = sorted(t for t in absent if t in covered and IN_PROGRESS not in absent[t]) if whole else []
    done = sorted(t for t in absent if t in covered and IN_PROGRESS in absent[t]) if whole else []
    unknown = sorted(t for t in absent if t not in registry)
    failed = [(n, out) for n, ok, out, _, _ in results if not ok]

    lines = ["# Placement report", ""]
    lines.append(f"{len(registry)} registered component types; {len(covered)} seen in "
                 f"{sum(r[4] for r in results)} scene-tree dumps of {len(results)} tours; "
                 f"{len(never)} never seen, {len(never) - len(unlisted)} of them on the reasoned list.")
    lines.append("")
    for title, items in (("Never placed and not on the reasoned list", unlisted),
                         ("On the reasoned list but placed after all (remove the line)", stale),
                         ("On the reasoned list but not a registered type", unknown),
                         ("Lines of the reasoned list that do not parse", bad),
                         ("Placed now: remove these in-progress lines from the reasoned list", done)):
        if items:
            lines += [f"## {title}", ""] + [f"- {t}" for t in items] + [""]
    for n, out in failed:
        tail = "\n".join(out.strip().splitlines()[-12:])
        lines += [f"## Tour {n} failed", "", "```", tail, "```", ""]
    report = "\n".join(lines)
    print(report)
    if a.out:
        with open(a.out, "w", encoding="utf-8") as f:
            f.write(report + "\n")
    return 1 if unlisted or stale or unknown or bad or failed else 0


if __name__ == "__main__":
    sys.exit(main())
