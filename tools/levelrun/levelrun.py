#!/usr/bin/env python3
"""Plays every level of every chapter headless with the autopilot and writes a report.

Each level runs in its own headless game (a fresh temporary data folder), started the way the
chapter screens start it (the level loader with the chapter's game mode); the autopilot drives and
reports how the level ended. The report has one row per level: level, won or lost, stars, the
level's time in game seconds, and the reason of a loss; above it, the levels won and lost per
chapter.

    tools/levelrun/levelrun.py [--game build/kestrelmark] [--jobs 6] [--chapter Night ...]
                               [--levels 1-3] [--out levelrun.md] [--limit 300]
"""
import argparse
import concurrent.futures
import json
import os
import re
import subprocess
import sys
import tempfile

# The chapters as the player picks them: game mode and level count.
CHAPTERS = [("License", 240), ("CarControl", 80), ("ParkingGarage", 80), ("RoadSigns", 20), ("Night", 30), ("Weather", 50)]

SCRIPT = """standin HUD HudFixtureEmpty
standin GameOver LevelFixtureEnd
standin InterimScreen LevelFixtureEnd
standin Loading ContentFixtureLoading
load ContentFixtureStart
frames 2
pref set string GameMode {mode}
call LevelLoader LoadNextLevel {level}
wait 3 until exists "Game Manager"
wait 3 until exists "AllCarsContainer/Mini_Cooper(Clone)"
pointer 0 640 360 began
frames 1
pointer 0 640 360 ended
autopilot on
wait {limit} until exists EndScreen
prefs
"""

ENDED = re.compile(r"autopilot: \S+ level \d+ (won|lost) after ([0-9.]+) s(?:: (.*))?")


def play(game, mode, level, limit):
    with tempfile.NamedTemporaryFile("w", suffix=".km", delete=False) as f:
        f.write(SCRIPT.format(mode=mode, level=level, limit=limit))
        path = f.name
    try:
        run = subprocess.run([game, "--headless", "--temp-data-dir", "--script", path],
                             capture_output=True, text=True, timeout=600)
        out = run.stdout + run.stderr
    except subprocess.TimeoutExpired:
        return {"mode": mode, "level": level, "won": False, "stars": 0, "time": None, "reason": "the run took too long"}
    finally:
        os.unlink(path)
    row = {"mode": mode, "level": level, "won": False, "stars": 0, "time": None, "reason": ""}
    ended = ENDED.search(out)
    if ended:
        row["won"] = ended.group(1) == "won"
        row["time"] = float(ended.group(2))
        row["reason"] = ended.group(3) or ""
    else:
        errors = [l for l in out.splitlines() if l.startswith("[error]") or "FAILED" in l]
        row["reason"] = errors[0] if errors else "the level did not end"
    prefs = out[out.find("{"):out.rfind("}") + 1] if "{" in out else ""
    try:
        for k, v in json.loads(prefs).items():
            if k.startswith("levelstars_") and k.endswith("_" + str(level)):
                row["stars"] = max(row["stars"], int(v))
    except (ValueError, AttributeError):
        pass
    return row


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--game", default=os.path.join(here, "..", "..", "build", "kestrelmark"))
    ap.add_argument("--jobs", type=int, default=6)
    ap.add_argument("--chapter", action="append", help="only these chapters (game modes)")
    ap.add_argument("--levels", help="a range such as 1-3")
    ap.add_argument("--limit", type=int, default=300, help="game seconds a level may take")
    ap.add_argument("--out", default="levelrun.md")
    a = ap.parse_args()
    lo, hi = (1, 10**6)
    if a.levels:
        lo, _, hi = a.levels.partition("-")
        lo, hi = int(lo), int(hi or lo)
    todo = [(m, n) for m, count in CHAPTERS if not a.chapter or m in a.chapter for n in range(max(1, lo), min(count, hi) + 1)]
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        rows = list(pool.map(lambda t: play(a.game, t[0], t[1], a.limit), todo))
    won = [r for r in rows if r["won"]]
    timed = [r for r in won if r["time"] is not None]
    slowest = max(timed, key=lambda r: r["time"]) if timed else None
    with open(a.out, "w") as f:
        f.write("# Level run\n\n")
        f.write(f"{len(won)} of {len(rows)} levels won.")
        if slowest:
            f.write(f" Slowest win: {slowest['mode']} {slowest['level']}, {slowest['time']:.1f} s.")
        f.write("\n\n| chapter | won | lost |\n|---|---|---|\n")
        for mode, _ in CHAPTERS:
            played = [r for r in rows if r["mode"] == mode]
            if played:
                w = sum(1 for r in played if r["won"])
                f.write(f"| {mode} | {w} | {len(played) - w} |\n")
        f.write("\n| level | result | stars | time (s) | reason of a loss |\n|---|---|---|---|---|\n")
        for r in rows:
            t = "" if r["time"] is None else f"{r['time']:.1f}"
            f.write(f"| {r['mode']} {r['level']} | {'won' if r['won'] else 'lost'} | {r['stars']} | {t} | {r['reason']} |\n")
    print(f"{len(won)} of {len(rows)} levels won; report in {a.out}")
    for r in rows:
        if not r["won"]:
            print(f"  lost: {r['mode']} {r['level']}: {r['reason']}")
    return 0 if len(won) == len(rows) else 1


if __name__ == "__main__":
    sys.exit(main())
