#!/usr/bin/env python3
"""Plays every level of every chapter headless with the autopilot and writes a report.

Each level runs in its own headless game (a fresh temporary data folder) on the real chain:
Boot, the home screen, then the level started the way the chapter screens start it (the level
loader with the chapter's game mode), its real interface, and the autopilot driving. A level is
played once per traffic seed (the game's seed of chance, `--seed`: the traffic and the people). The report has,
per chapter: levels won and lost and won with three stars on each seed; the difficulty curve by
fifths of the chapter (route length, junctions, turns, rule zones, other road users, time limit);
the distinct layouts; then one row per level and seed: won or lost, stars, the level's time in
game seconds and the reason of a loss.

    tools/levelrun/levelrun.py [--game build/kestrelmark] [--jobs 6] [--chapter Night ...]
                               [--levels 1-3] [--seeds 1,2,3] [--out levelrun.md] [--limit 300]
"""
import argparse
import collections
import concurrent.futures
import json
import os
import re
import subprocess
import sys
import tempfile

# The chapters as the player picks them: game mode and level count.
CHAPTERS = [("License", 240), ("CarControl", 80), ("ParkingGarage", 80), ("RoadSigns", 20), ("Night", 30), ("Weather", 50)]

SCRIPT = """pref set int VrelGDPRPopupShown 1
load Boot
wait 8 until scene ChapterSelect active
frames 2
pref set string GameMode {mode}
call Content LoadNextLevel {level}
wait 8 until exists "Game Manager"
wait 8 until exists "AllCarsContainer/Mini_Cooper(Clone)"
wait 8 until missing LoadingOverlay
pointer 0 640 360 began
frames 1
pointer 0 640 360 ended
autopilot on
wait {limit} until missing "Game Manager"
prefs
"""

ENDED = re.compile(r"autopilot: \S+ level \d+ (won|lost) after ([0-9.]+) s(?:: (.*))?")


def play(game, mode, level, seed, limit):
    with tempfile.NamedTemporaryFile("w", suffix=".km", delete=False) as f:
        f.write(SCRIPT.format(mode=mode, level=level, limit=limit))
        path = f.name
    row = {"mode": mode, "level": level, "seed": seed, "won": False, "stars": 0, "time": None, "reason": ""}
    try:
        run = subprocess.run([game, "--headless", "--temp-data-dir", "--seed", str(seed), "--script", path],
                             capture_output=True, text=True, timeout=900)
        out = run.stdout + run.stderr
    except subprocess.TimeoutExpired:
        row["reason"] = "the run took too long"
        return row
    finally:
        os.unlink(path)
    ended = ENDED.search(out)
    if ended:
        row["won"] = ended.group(1) == "won"
        row["time"] = float(ended.group(2))
        row["reason"] = ended.group(3) or ""
    else:
        errors = [l for l in out.splitlines() if l.startswith("[error]") or "FAILED" in l]
        row["reason"] = errors[0] if errors else "the level did not end"
    # The preferences the script prints last: a JSON object on lines of its own.
    lines = run.stdout.splitlines()
    start = max((i for i, l in enumerate(lines) if l == "{"), default=-1)
    end = max((i for i, l in enumerate(lines) if l == "}"), default=-1)
    prefs = "\n".join(lines[start:end + 1]) if 0 <= start < end else ""
    try:
        for k, v in json.loads(prefs).items():
            if k.startswith("levelstars_") and k.endswith("_" + str(level)):
                row["stars"] = max(row["stars"], int(v))
    except (ValueError, AttributeError):
        pass
    return row


def summary(game):
    """Every level's description (the game's `levels summary`)."""
    with tempfile.TemporaryDirectory() as d:
        script, out = os.path.join(d, "s.km"), os.path.join(d, "levels.json")
        with open(script, "w") as f:
            f.write(f"levels summary {out}\n")
        subprocess.run([game, "--headless", "--temp-data-dir", "--script", script], capture_output=True, text=True, timeout=300)
        try:
            with open(out) as f:
                return json.load(f)
        except (OSError, ValueError):
            return []


def curve(levels):
    """The chapter by fifths: mean route length, junctions, turns, rule zones, road users, time."""
    n = len(levels)
    fifths = [levels[i * n // 5:(i + 1) * n // 5] for i in range(5)]

    def mean(xs, f):
        return sum(f(x) for x in xs) / len(xs) if xs else 0.0

    rows = [
        ("route length (m)", lambda l: l["length"], "{:.0f}"),
        ("junctions", lambda l: l["junctions"], "{:.1f}"),
        ("turns", lambda l: l["turns"], "{:.1f}"),
        ("rule zones", lambda l: sum(l["zones"].values()), "{:.1f}"),
        ("spots", lambda l: len(l["spots"]), "{:.1f}"),
        ("other road users", lambda l: l["aiCars"] + l["pedestrians"] + l["parkedCars"] + (4 if l["traffic"] else 0), "{:.1f}"),
        ("time limit (s)", lambda l: l["timeLimit"], "{:.0f}"),
        ("timed levels", lambda l: 1 if l["timeLimit"] or l["timeTrial"] else 0, "{:.0%}"),
    ]
    text = "| by fifth | 1 | 2 | 3 | 4 | 5 |\n|---|---|---|---|---|---|\n"
    for name, f, fmt in rows:
        text += f"| {name} | " + " | ".join(fmt.format(mean(x, f)) for x in fifths) + " |\n"
    return text


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--game", default=os.path.join(here, "..", "..", "build", "kestrelmark"))
    ap.add_argument("--jobs", type=int, default=6)
    ap.add_argument("--chapter", action="append", help="only these chapters (game modes)")
    ap.add_argument("--levels", help="a range such as 1-3")
    ap.add_argument("--seeds", default="1", help="traffic seeds, such as 1,2,3")
    ap.add_argument("--limit", type=int, default=300, help="game seconds a level may take")
    ap.add_argument("--out", default="levelrun.md")
    a = ap.parse_args()
    lo, hi = (1, 10**6)
    if a.levels:
        lo, _, hi = a.levels.partition("-")
        lo, hi = int(lo), int(hi or lo)
    seeds = [int(s) for s in a.seeds.split(",") if s.strip()]
    todo = [(m, n, s) for m, count in CHAPTERS if not a.chapter or m in a.chapter for n in range(max(1, lo), min(count, hi) + 1) for s in seeds]
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        rows = list(pool.map(lambda t: play(a.game, t[0], t[1], t[2], a.limit), todo))
    described = collections.defaultdict(list)
    for l in summary(a.game):
        described[l["chapter"]].append(l)
    won = [r for r in rows if r["won"]]
    with open(a.out, "w") as f:
        f.write("# Level run\n\n")
        f.write(f"{len(won)} of {len(rows)} level runs won ({len(todo) // max(1, len(seeds))} levels on seeds {a.seeds}).\n\n")
        f.write("| chapter | seed | won | lost | three stars |\n|---|---|---|---|---|\n")
        for mode, _ in CHAPTERS:
            for s in seeds:
                played = [r for r in rows if r["mode"] == mode and r["seed"] == s]
                if played:
                    w = sum(1 for r in played if r["won"])
                    f.write(f"| {mode} | {s} | {w} | {len(played) - w} | {sum(1 for r in played if r['stars'] == 3)} |\n")
        # The chapters' own descriptions: how hard they get, and how many different layouts.
        for mode, _ in CHAPTERS:
            levels = described.get(mode, [])
            if not levels or (a.chapter and mode not in a.chapter):
                continue
            layouts = len({l["layout"] for l in levels})
            f.write(f"\n## {mode}\n\n{layouts} distinct layouts in {len(levels)} levels "
                    f"({len({l['base'] for l in levels})} base scenes).\n\n")
            f.write(curve(levels))
        f.write("\n## Every run\n\n| level | seed | result | stars | time (s) | reason of a loss |\n|---|---|---|---|---|---|\n")
        for r in rows:
            t = "" if r["time"] is None else f"{r['time']:.1f}"
            f.write(f"| {r['mode']} {r['level']} | {r['seed']} | {'won' if r['won'] else 'lost'} | {r['stars']} | {t} | {r['reason']} |\n")
    print(f"{len(won)} of {len(rows)} level runs won; report in {a.out}")
    for r in rows:
        if not r["won"]:
            print(f"  lost: {r['mode']} {r['level']} (seed {r['seed']}): {r['reason']}")
    return 0 if len(won) == len(rows) else 1


if __name__ == "__main__":
    sys.exit(main())
