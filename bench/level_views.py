#!/usr/bin/env python3
"""Rendered-level bench: each chapter's driving views through the real game in a window.

For every view below, the real binary starts in a window at 1280x720 (on a virtual display, Xvfb,
unless --display is given), plays from the boot scene to the home screen, loads the chapter's
level the way its chapter list does, closes the lesson, puts the autopilot at the wheel, picks the
camera view, and then runs frames on the wall clock for --seconds while the frame log records
them. Printed per view: the median and 95th-percentile frame time and the frame rate at the
median, with what a frame drew (draw calls, triangles, shadow-map triangles, pixels shaded per
screen pixel, its CPU time over every thread and that of the main thread alone, the serial share
that no rasteriser thread takes over, and the textures uploaded while it was measured, which
should be none), and the shader programs built from the moment the view was picked, its warm-up
included (none: a level builds its shaders as it loads). The first --warmup seconds of each view
are left out. The machine's load average is printed beside the figures: wall-clock times depend
on it. With --rounds N every view is run N times, the rounds interleaved (each round runs every
view once, so a spell of load falls on all views alike), and a summary gives per view the median
of the rounds' medians, the best round and the median of their 95th percentiles.

Given several --game binaries (a build before a change and after it), each round runs every view
with each of them in turn, the order turned around from one round to the next, and the summary
has a line per view and binary. --load N runs N busy processes beside the game for the whole
bench (each spins one core), so that "a loaded machine" is the same load from run to run; they
come on top of whatever else the machine runs.

In a window the game draws the 3D scene at a lower scale while frames run long (docs/rendering.md,
"Render scale"); the `scale` column is the median scale of the measured frames and `last` the
scale the view ended at (1.00 from a build without it). px/px stays per window pixel, so it falls
with the scale. --render-scale S pins the scale (KM_RENDER_SCALE), 1 for the figures of the full
picture, `auto` (the default) for what a player gets.

    python3 bench/level_views.py [--game build/kestrelmark ...] [--seconds 10] [--warmup 2] [--rounds 1]
                                 [--views NAME ...] [--load N] [--render-scale auto|S] [--list] [--keep DIR]
                                 [--display :0]

Software rendering (Mesa llvmpipe) draws on LP_NUM_THREADS threads (default: every core).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

# How a view is reached once the level runs: camera-button presses and the view the switcher
# must then report.
# (The rear view shows only while reversing: the game turns back to the chase view as soon as the
# car accelerates, so it is no view to drive in.)
CHASE, COCKPIT = "chase", "cockpit"

# name, game mode, level (None: free drive), the camera view, extra script lines.
VIEWS = [
    ("License 3, town by day", "License", 3, CHASE),
    ("License 3, cockpit", "License", 3, COCKPIT),
    ("CarControl 2, car control course", "CarControl", 2, CHASE),
    ("ParkingGarage 1, car park", "ParkingGarage", 1, CHASE),
    ("ParkingGarage 1, cockpit", "ParkingGarage", 1, COCKPIT),
    ("RoadSigns 15, city with traffic", "RoadSigns", 15, CHASE),
    ("RoadSigns 15, cockpit", "RoadSigns", 15, COCKPIT),
    ("Night 5, town at night", "Night", 5, CHASE),
    ("Night 5, cockpit", "Night", 5, COCKPIT),
    ("Weather 11, rain, cockpit", "Weather", 11, COCKPIT),
    ("Weather 11, rain, chase", "Weather", 11, CHASE),
    ("Weather 12, fog, chase", "Weather", 12, CHASE),
    ("free drive by day, traffic and people", "FreeDrive", None, CHASE),
    ("free drive by day, cockpit", "FreeDrive", None, COCKPIT),
]

# Chapters whose chase view is the near one.
NEAR = {"RoadSigns", "Weather", "FreeDrive"}

BOOT = """pref set int VrelGDPRPopupShown 1
load Boot
wait 8 until scene Intro active
key Return down
frames 1
key Return up
wait 5 until scene ChapterSelect active
frames 2
"""

START_LEVEL = """pref set string GameMode {mode}
call Content LoadNextLevel {level}
"""

START_FREE_DRIVE = """pref set string GameMode FreeDrive
pref set int FreeDriveDaySpawnNum 1
call Content RestartFreeDrive
"""

UNDER_WAY = """wait 30 until exists "AllCarsContainer/Mini_Cooper(Clone)"
wait 8 until active "HUD  Prefab In Game/Pages/Page 1" true
wait 10 until missing LoadingOverlay/Canvas/Cover
seconds 0.5
tap "HUD  Prefab In Game/Pages/Page 1/Window/OK"
seconds 2
autopilot on
seconds 1
"""

RIG = "CAMERA_SET_INGAME"


def camera_lines(mode, view):
    chase = "DEFAULT_NEAR" if mode in NEAR else "DEFAULT"
    # The camera button goes from the chase view to the cockpit, the bonnet view and back; a rain
    # level (every weather level rains) opens in the cockpit.
    if mode == "Weather":
        presses, want = {CHASE: (2, chase), COCKPIT: (0, "INTERIOR")}[view]
    else:
        presses, want = {CHASE: (0, chase), COCKPIT: (1, "INTERIOR")}[view]
    # The camera button does nothing while the level's opening shot settles.
    lines = ["seconds 2\n"] + [f"call {RIG} BackCam\nseconds 1.5\n"] * presses
    lines.append(f"wait 3 until field {RIG} MyCarCamera _currentCarView == {want}\n")
    return "".join(lines)


def script_for(mode, level, view, label, seconds):
    start = START_FREE_DRIVE if level is None else START_LEVEL.format(mode=mode, level=level)
    return (BOOT + start + UNDER_WAY + camera_lines(mode, view) + f"framelabel {label}\nrealtime {seconds}\n"
            "framelabel -\nframes 1\n")


def percentile(values, q):
    v = sorted(values)
    return v[min(len(v) - 1, int(q * len(v)))]


def run_view(args, game, name, mode, level, view, workdir):
    label = "view"
    script = os.path.join(workdir, "view.km")
    log = os.path.join(workdir, "frames.tsv")
    with open(script, "w") as f:
        f.write(script_for(mode, level, view, label, args.seconds + args.warmup))
    cmd = [game, "--window", "--width", "1280", "--height", "720", "--temp-data-dir", "--script", script,
           "--frame-log", log]
    env = dict(os.environ, SDL_AUDIODRIVER=os.environ.get("SDL_AUDIODRIVER", "dummy"), KM_RENDER_SCALE=args.render_scale)
    if args.display:
        env["DISPLAY"] = args.display
    else:
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1280x720x24"] + cmd
    r = subprocess.run(cmd, env=env, capture_output=True, text=True)
    if r.returncode != 0:
        tail = "\n".join((r.stdout + r.stderr).strip().splitlines()[-4:])
        return None, f"the game stopped (exit {r.returncode}): {tail}"
    rows = []
    with open(log) as f:
        header = f.readline().rstrip("\n").split("\t")
        for line in f:
            cols = line.rstrip("\n").split("\t")
            row = dict(zip(header, cols))
            if row.get("view") == label:
                rows.append(row)
    if args.keep:
        suffix = "-" + os.path.basename(game) if len(args.game) > 1 else ""
        shutil.copy(log, os.path.join(args.keep, name.replace(" ", "_").replace(",", "") + suffix + ".tsv"))
    # Leave out the warm-up, measured by the wall clock of the frames themselves.
    t, kept = 0.0, []
    for row in rows:
        t += float(row["ms"]) / 1000.0
        if t > args.warmup:
            kept.append(row)
    if len(kept) < 10:
        return None, f"only {len(kept)} frames measured"
    ms = [float(r["ms"]) for r in kept]
    px = lambda r: int(r["width"]) * int(r["height"])
    return {
        "frames": len(kept),
        "median": statistics.median(ms),
        "cpu": statistics.median(float(r["cpu_ms"]) for r in kept),
        # (-1 from a build whose log has no such column)
        "main": statistics.median(float(r.get("main_cpu_ms", -1)) for r in kept),
        "uploads": sum(int(r.get("uploads", -1)) for r in kept),
        "programs": sum(int(r.get("programs", -1)) for r in rows),
        "p95": percentile(ms, 0.95),
        "draws": statistics.median(int(r["draw_calls"]) for r in kept),
        "tris": statistics.median(int(r["triangles"]) for r in kept),
        "shadow": statistics.median(int(r["shadow_triangles"]) for r in kept),
        "pixels": statistics.median(int(r["pixels"]) / px(r) for r in kept if int(r["pixels"]) >= 0),
        "scale": statistics.median(float(r.get("render_scale", 1)) for r in kept),
        "last": float(kept[-1].get("render_scale", 1)),
    }, None


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--game", nargs="+", default=[os.path.join(os.path.dirname(__file__), "..", "build", "kestrelmark")],
                    help="the game binaries to compare (interleaved)")
    ap.add_argument("--seconds", type=float, default=10.0, help="measured seconds a view")
    ap.add_argument("--warmup", type=float, default=2.0, help="seconds a view runs before it is measured")
    ap.add_argument("--views", nargs="+", help="the views to run, each by the beginning of its name")
    ap.add_argument("--rounds", type=int, default=1, help="interleaved rounds over the views")
    ap.add_argument("--list", action="store_true", help="list the views and stop")
    ap.add_argument("--keep", help="copy each view's frame log into this folder")
    ap.add_argument("--display", help="an X display to use instead of a virtual one")
    ap.add_argument("--load", type=int, default=0, help="busy processes to run beside the game")
    ap.add_argument("--render-scale", default="auto", help="pin the 3D scene's scale (0.5 to 1), or auto")
    args = ap.parse_args()
    if args.list:
        for v in VIEWS:
            print(v[0])
        return 0
    for game in args.game:
        if not os.path.exists(game):
            print(f"no game at {game} (build it first)", file=sys.stderr)
            return 2
    if not args.display and not shutil.which("xvfb-run"):
        print("xvfb-run is missing (scripts/install-deps.sh installs it), or give --display", file=sys.stderr)
        return 2
    if args.keep:
        os.makedirs(args.keep, exist_ok=True)
    chosen = VIEWS
    if args.views:
        wanted = [w.strip().lower() for w in args.views]
        chosen = [v for v in VIEWS if any(v[0].lower().startswith(w) for w in wanted)]
    threads = os.environ.get("LP_NUM_THREADS", "every core")
    busy = [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(args.load)]
    try:
        return run_rounds(args, chosen, threads)
    finally:
        for p in busy:
            p.kill()
            p.wait()


def run_rounds(args, chosen, threads):
    games = args.game
    tag = lambda g: f" [{games.index(g) + 1}]" if len(games) > 1 else ""
    extra = f", {args.load} busy processes beside it" if args.load else ""
    extra += f", render scale {args.render_scale}"
    print(f"1280x720 in a window, llvmpipe on {threads} threads{extra}; load average {os.getloadavg()[0]:.1f} at the start")
    for i, g in enumerate(games):
        if len(games) > 1:
            print(f"[{i + 1}] {g}")
    head = (f"{'view':46} {'median ms':>9} {'p95 ms':>7} {'fps':>6} {'cpu ms':>7} {'main ms':>7} {'draws':>6} "
            f"{'triangles':>9} {'shadow':>7} {'px/px':>6} {'scale':>5} {'last':>5} {'uploads':>7} {'progs':>5} {'load':>5}")
    failures = 0
    results = {(v[0], g): [] for v in chosen for g in games}
    with tempfile.TemporaryDirectory(prefix="km-views-") as work:
        for rnd in range(args.rounds):
            if args.rounds > 1:
                print(f"round {rnd + 1} of {args.rounds}")
            print(head)
            for name, mode, level, view in chosen:
                for game in (games if rnd % 2 == 0 else games[::-1]):
                    res, err = run_view(args, game, name, mode, level, view, work)
                    load = os.getloadavg()[0]
                    label = name + tag(game)
                    if err:
                        failures += 1
                        print(f"{label:46} failed: {err}")
                        continue
                    res["load"] = load
                    results[(name, game)].append(res)
                    progs = str(res["programs"]) if res["programs"] >= 0 else "-"   # (a build without the column)
                    print(f"{label:46} {res['median']:9.2f} {res['p95']:7.2f} {1000.0 / res['median']:6.1f} {res['cpu']:7.1f} "
                          f"{res['main']:7.1f} {res['draws']:6.0f} {res['tris']:9.0f} {res['shadow']:7.0f} {res['pixels']:6.2f} "
                          f"{res['scale']:5.2f} {res['last']:5.2f} "
                          f"{res['uploads']:7d} {progs:>5} {load:5.1f}", flush=True)
    if args.rounds > 1:
        print(f"summary of {args.rounds} interleaved rounds (load average over the rounds in brackets)")
        print(f"{'view':46} {'median fps':>10} {'best fps':>8} {'p95 ms':>7} {'cpu ms':>7} {'main ms':>7} {'scale':>5} {'load':>11}")
        for (name, game), runs in results.items():
            if not runs:
                continue
            med = statistics.median(r["median"] for r in runs)
            best = min(r["median"] for r in runs)
            p95 = statistics.median(r["p95"] for r in runs)
            cpu = statistics.median(r["cpu"] for r in runs)
            main_ms = statistics.median(r["main"] for r in runs)
            scale = statistics.median(r["scale"] for r in runs)
            loads = [r["load"] for r in runs]
            print(f"{name + tag(game):46} {1000.0 / med:10.1f} {1000.0 / best:8.1f} {p95:7.2f} {cpu:7.1f} {main_ms:7.1f} {scale:5.2f} "
                  f"{min(loads):5.1f}-{max(loads):<5.1f}")
    print(f"load average {os.getloadavg()[0]:.1f} at the end")
    return 1 if failures else 0

if __name__ == "__main__":
    sys.exit(main())
