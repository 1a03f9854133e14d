#!/usr/bin/env python3
"""The gallery: every screen, pop-up and driving view of the real game, at 1280x720 and 2160x1080,
in English and Arabic, with the layout check's findings under each picture.

    python3 tools/gallery/gallery.py --game build/kestrelmark [--out build/gallery]
        [--journey NAME ...] [--size 1280x720 ...] [--lang English ...] [-j 4] [--check]

Each journey (tools/gallery/journeys/*.km) is a headless driver script that plays the real game
from "Boot", with no stand-in scenes; its `shot NAME` lines take a picture and the layout check's
report there. The pictures, the reports and index.html (the contact sheet) go to the output
folder, never into the repository. --check takes no pictures and exits 1 when a journey fails or
a screen has a layout issue that tools/gallery/layout_skips.txt does not excuse (the layout CTest
runs it so). docs/gallery.md says more.
"""
import argparse
import concurrent.futures
import fnmatch
import html
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
JOURNEYS = os.path.join(HERE, "journeys")
SKIPS = os.path.join(HERE, "layout_skips.txt")
SIZES = ["1280x720", "2160x1080"]
LANGS = ["English", "Arabic"]


def journeys():
    return sorted(f[:-3] for f in os.listdir(JOURNEYS) if f.endswith(".km"))


def read_skips(path=SKIPS):
    """Lines of SHOT RULE PATH REASON...; the first three are shell patterns."""
    skips = []
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            parts = line.split(None, 3)
            if len(parts) < 4:
                sys.exit(f"{path}:{n}: a skip needs a shot, a rule, a path and its reason")
            skips.append({"shot": parts[0], "rule": parts[1], "path": parts[2], "reason": parts[3]})
    return skips


def excused(shot, issue, skips):
    for s in skips:
        if fnmatch.fnmatchcase(shot, s["shot"]) and fnmatch.fnmatchcase(issue["rule"], s["rule"]) and \
                fnmatch.fnmatchcase(issue["path"], s["path"]):
            return s["reason"]
    return None


def expand(journey, lang, folder, pictures):
    """The journey's script for one run: the language first, each shot as its driver steps."""
    lines = []
    if lang != "English":
        lines.append(f"language {lang}")
    shots = []
    with open(os.path.join(JOURNEYS, journey + ".km"), encoding="utf-8") as f:
        for line in f:
            words = line.split()
            if len(words) == 2 and words[0] == "shot":
                name = words[1]
                shots.append(name)
                if pictures:
                    lines.append(f'screenshot "{os.path.join(folder, name + ".png")}"')
                lines.append(f'layout report "{os.path.join(folder, name + ".layout.json")}"')
            else:
                lines.append(line.rstrip("\n"))
    return "\n".join(lines) + "\n", shots


def run(game, journey, size, lang, out, pictures):
    folder = os.path.join(out, f"{size}-{lang}")
    os.makedirs(folder, exist_ok=True)
    script, shots = expand(journey, lang, folder, pictures)
    path = os.path.join(folder, f"{journey}.km")
    with open(path, "w", encoding="utf-8") as f:
        f.write(script)
    for s in shots:   # a report left from an earlier run must not stand in for this one
        for ext in (".layout.json", ".png"):
            p = os.path.join(folder, s + ext)
            if os.path.exists(p):
                os.remove(p)
    w, h = size.split("x")
    env = dict(os.environ, SDL_AUDIODRIVER="dummy")
    proc = subprocess.run([game, "--headless", "--temp-data-dir", "--width", w, "--height", h, "--script", path],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env, cwd=folder)
    log = proc.stdout.decode("utf-8", "replace")
    with open(os.path.join(folder, f"{journey}.log"), "w", encoding="utf-8") as f:
        f.write(log)
    failure = None
    if proc.returncode != 0:
        lines = log.splitlines()
        at = [i for i, l in enumerate(lines) if ": FAILED: " in l]
        tail = lines[at[0]:at[0] + 3] if at else lines[-3:]
        failure = f"exit {proc.returncode}: " + " | ".join(l.strip() for l in tail)
    reports = {}
    for s in shots:
        p = os.path.join(folder, s + ".layout.json")
        if os.path.exists(p):
            with open(p, encoding="utf-8") as f:
                reports[s] = json.load(f)["issues"]
    return {"journey": journey, "size": size, "lang": lang, "folder": folder, "shots": shots, "reports": reports,
            "failure": failure}


def contact_sheet(out, results, skips):
    rows = {}
    order = []
    for r in results:
        for s in r["shots"]:
            if s not in rows:
                rows[s] = {}
                order.append((r["journey"], s))
            rows[s][(r["size"], r["lang"])] = r
    cells = [(s, l) for s in SIZES for l in LANGS]
    parts = ["<!doctype html><meta charset='utf-8'><title>Kestrelmark gallery</title><style>",
             "body{background:#0F1724;color:#F5F7FA;font-family:sans-serif;margin:24px}",
             "h2{margin:32px 0 8px;font-size:18px}table{border-collapse:collapse}",
             "td{vertical-align:top;padding:6px;width:25%}img{width:100%;border:1px solid #3E5273}",
             ".issue{color:#FFB4B4;font-size:12px}.skip{color:#8594AA;font-size:12px}.ok{color:#7BE0A1;font-size:12px}",
             ".fail{color:#FF8080}</style><h1>Kestrelmark gallery</h1>"]
    for r in results:
        if r["failure"]:
            parts.append(f"<p class='fail'>{html.escape(r['journey'])} {r['size']} {r['lang']}: "
                         f"{html.escape(r['failure'])}</p>")
    parts.append("<table><tr>" + "".join(f"<th>{s} {l}</th>" for s, l in cells) + "</tr>")
    for journey, shot in order:
        parts.append(f"<tr><td colspan=4><h2>{html.escape(journey)} / {html.escape(shot)}</h2></td></tr><tr>")
        for size, lang in cells:
            r = rows[shot].get((size, lang))
            parts.append("<td>")
            if r:
                rel = os.path.relpath(os.path.join(r["folder"], shot + ".png"), out)
                if os.path.exists(os.path.join(out, rel)):
                    parts.append(f"<a href='{html.escape(rel)}'><img src='{html.escape(rel)}'></a>")
                issues = r["reports"].get(shot)
                if issues is None:
                    parts.append("<div class='issue'>not reached</div>")
                elif not issues:
                    parts.append("<div class='ok'>layout clean</div>")
                for i in issues or []:
                    why = excused(shot, i, skips)
                    text = f"{i['rule']}: {i['path']}" + (f" and {i['other']}" if i["other"] else "") + \
                           (f" — {i['detail']}" if i["detail"] else "")
                    cls = "skip" if why else "issue"
                    parts.append(f"<div class='{cls}'>{html.escape(text)}" +
                                 (f" (skipped: {html.escape(why)})" if why else "") + "</div>")
            parts.append("</td>")
        parts.append("</tr>")
    parts.append("</table>")
    with open(os.path.join(out, "index.html"), "w", encoding="utf-8") as f:
        f.write("\n".join(parts))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--game", required=True, help="the kestrelmark binary")
    ap.add_argument("--out", default="build/gallery")
    ap.add_argument("--journey", action="append", choices=journeys())
    ap.add_argument("--size", action="append", choices=SIZES)
    ap.add_argument("--lang", action="append", choices=LANGS)
    ap.add_argument("-j", type=int, default=4, help="games run at once")
    ap.add_argument("--check", action="store_true", help="no pictures; fail on layout issues not excused")
    a = ap.parse_args()
    game = os.path.abspath(a.game)
    out = os.path.abspath(a.out)
    os.makedirs(out, exist_ok=True)
    skips = read_skips()
    runs = [(j, s, l) for j in (a.journey or journeys()) for s in (a.size or SIZES) for l in (a.lang or LANGS)]
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, a.j)) as pool:
        results = list(pool.map(lambda r: run(game, *r, out, not a.check), runs))
    if not a.check:
        contact_sheet(out, results, skips)
    bad = 0
    for r in results:
        where = f"{r['journey']} {r['size']} {r['lang']}"
        if r["failure"]:
            bad += 1
            print(f"{where}: the journey failed ({r['failure']}); log {r['folder']}/{r['journey']}.log")
        for s in r["shots"]:
            issues = r["reports"].get(s)
            if issues is None:
                continue
            for i in issues:
                if excused(s, i, skips):
                    continue
                bad += 1
                text = f"{i['rule']}: {i['path']}" + (f" \"{i['text']}\"" if i["text"] else "") + \
                       (f" and {i['other']}" if i["other"] else "") + (f": {i['detail']}" if i["detail"] else "")
                print(f"{where} {s}: {text}")
    shots = sum(len(r["shots"]) for r in results)
    print(f"{len(results)} runs, {shots} screens, {bad} problem(s)" +
          ("" if a.check else f"; contact sheet {os.path.join(out, 'index.html')}"))
    return 1 if a.check and bad else 0


if __name__ == "__main__":
    sys.exit(main())
