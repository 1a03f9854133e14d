#!/usr/bin/env python3
"""Plays a long session of real levels in one headless game and reports memory and time per level.

The game starts from Boot as a player's does and stays up the whole session: level after level of
the License chapter (1 to 240, then round again), each started the way the home screen starts it,
driven by the autopilot to its end, the interim or level-end screen shown, and the next one
started from there. After every level the game prints its live objects, loaded scenes and
resident memory; the wall and processor time between those lines is what the level took to play
(the processor time is the steadier figure on a loaded machine). With --every 240 each interval is
one round of the chapter, so the rounds compare level for level.

    tools/longplay/longplay.py [--game build/kestrelmark] [--levels 1000] [--every 50]
                               [--check] [--script-out FILE]

With --check the run fails when the session grew: more live objects or scenes in the last interval
than in the first, or resident memory more than --grow-mb above it.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

HEAD = """pref set int VrelGDPRPopupShown 1
pref set int DefaultCoinsGiven_5_0 1
ads provider scripted
load Boot
wait 12 until scene ChapterSelect active
wait 5 until missing LoadingOverlay
"""

LEVEL = """pref set string GameMode License
pref set int islevelunlocked_License_1_{n} 1
call /Content LoadNextLevel {n}
wait 20 until exists "AllCarsContainer/Mini_Cooper(Clone)"
wait 10 until missing LoadingOverlay
tapif "HUD  Prefab In Game/Pages/Page 1/Window/OK"
pointer 0 640 360 began
frames 1
pointer 0 640 360 ended
tapif "HUD Canvas/SafeArea/HowToPlay/Window/OK"
tapif "HUD Canvas/SafeArea/NotificationFull/Window/OK"
autopilot on
wait 900 until missing "Game Manager"
seconds 2
stats level{i}
"""

STATS = re.compile(r"stats: level(\d+) frame (\d+) time ([0-9.]+) objects (\d+) scenes (\d+) rss_kb (\d+)")
ENDED = re.compile(r"autopilot: \S+ level (\d+) (won|lost)")


def cpu_seconds(pid):
    """The processor time the game has used so far (user and system), which load does not inflate."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError, ValueError):
        return 0.0


def script(levels):
    body = [HEAD]
    for i in range(1, levels + 1):
        body.append(LEVEL.format(n=(i - 1) % 240 + 1, i=i))
    return "".join(body)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--game", default=os.path.join(here, "..", "..", "build", "kestrelmark"))
    ap.add_argument("--levels", type=int, default=1000)
    ap.add_argument("--every", type=int, default=50, help="levels per reported interval")
    ap.add_argument("--check", action="store_true", help="fail when objects, scenes or memory grew")
    ap.add_argument("--grow-mb", type=float, default=64, help="resident memory growth allowed with --check")
    ap.add_argument("--script-out", help="also write the session's script here")
    args = ap.parse_args()

    text = script(args.levels)
    if args.script_out:
        with open(args.script_out, "w") as f:
            f.write(text)
    with tempfile.NamedTemporaryFile("w", suffix=".km", delete=False) as f:
        f.write(text)
        path = f.name
    env = dict(os.environ, SDL_AUDIODRIVER="dummy")
    rows, won, lost = [], 0, 0
    started = last = time.monotonic()
    last_cpu = 0.0
    tail = []
    try:
        proc = subprocess.Popen([args.game, "--headless", "--temp-data-dir", "--script", path], stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True, env=env)
        for line in proc.stdout:
            tail = (tail + [line.rstrip()])[-20:]
            e = ENDED.search(line)
            if e:
                won += e.group(2) == "won"
                lost += e.group(2) == "lost"
            m = STATS.search(line)
            if not m:
                continue
            now, cpu = time.monotonic(), cpu_seconds(proc.pid)
            rows.append({"level": int(m.group(1)), "wall": now - last, "cpu": cpu - last_cpu, "game": float(m.group(3)),
                         "objects": int(m.group(4)), "scenes": int(m.group(5)), "rss": int(m.group(6)) / 1024})
            last, last_cpu = now, cpu
        rc = proc.wait()
    finally:
        os.unlink(path)

    print(f"{len(rows)} levels in {time.monotonic() - started:.0f} s (autopilot: {won} won, {lost} lost)")
    print("| levels | wall ms per level | cpu ms per level | game s per level | objects | scenes | resident MB |")
    print("|---|---|---|---|---|---|---|")
    for start in range(0, len(rows), args.every):
        part = rows[start:start + args.every]
        wall = 1000 * sum(r["wall"] for r in part) / len(part)
        cpu = 1000 * sum(r["cpu"] for r in part) / len(part)
        prev = rows[start - 1]["game"] if start > 0 else 0.0
        game = (part[-1]["game"] - prev) / len(part)
        end = part[-1]
        print(f"| {part[0]['level']}-{end['level']} | {wall:.0f} | {cpu:.0f} | {game:.1f} | {end['objects']} | {end['scenes']} | {end['rss']:.0f} |")
    if rc != 0 or len(rows) < args.levels:
        print(f"the session ended early (exit {rc}) after {len(rows)} of {args.levels} levels:", file=sys.stderr)
        print("\n".join(tail), file=sys.stderr)
        return 1
    if args.check and rows:
        # The most of each seen in the first interval and in the last (a won level ends on the
        # interim screen, a lost one on the level end: their counts differ).
        first, last_part = rows[:args.every], rows[-args.every:]
        problems = []
        for key, what in (("objects", "live objects"), ("scenes", "loaded scenes")):
            a, b = max(r[key] for r in first), max(r[key] for r in last_part)
            if b > a:
                problems.append(f"{what} grew from {a} to {b}")
        a, b = max(r["rss"] for r in first), max(r["rss"] for r in last_part)
        if b > a + args.grow_mb:
            problems.append(f"resident memory grew from {a:.0f} MB to {b:.0f} MB")
        if problems:
            print("the session grew: " + "; ".join(problems), file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
