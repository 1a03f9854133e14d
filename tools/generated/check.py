#!/usr/bin/env python3
"""Regenerates every generated file of the repository in a scratch copy and compares it with the
committed one, so a generator and its output never drift apart unnoticed.

    python3 tools/generated/check.py [--source DIR] [--packs PATH-TO-km-packs]

Exit status 0 when every regenerated file matches, 1 with the list of files that differ (or that
a generator writes and nobody committed), 2 when a generator fails.
"""
import argparse
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile

# Each generator, run from the repository root in the order given (a later one may read what an
# earlier one wrote). Run them the same way, then commit what they write.
GENERATORS = [
    "tools/install/icon.py",
    "tools/look/look.py",
    "tools/hud/icons.py",
    "tools/hud/texts.py",
    "tools/hud/scenes.py",
    "tools/frontend/level_select.py",
    "tools/frontend/home_pages.py",
    "tools/frontend/front_look.py",
    "tools/garage/scene.py",
    "tools/garage/projections.py",
    "tools/interim/scene.py",
    "tools/levelend/scene.py",
    "tools/services/scenes.py",
    "tools/services/promo_media.py",
]


def files_under(root):
    for here, _, names in os.walk(root):
        for n in names:
            yield os.path.relpath(os.path.join(here, n), root)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    ap.add_argument("--packs", help="the km-packs program; its packs are compared too")
    a = ap.parse_args()
    src = os.path.abspath(a.source)

    with tempfile.TemporaryDirectory(prefix="km-generated-") as scratch:
        for part in ("tools", "assets"):
            shutil.copytree(os.path.join(src, part), os.path.join(scratch, part), symlinks=True)
        failed = []
        for g in GENERATORS:
            r = subprocess.run([sys.executable, g], cwd=scratch, capture_output=True, text=True)
            if r.returncode != 0:
                failed.append(f"{g} failed (exit {r.returncode}):\n{r.stdout}{r.stderr}")
        if a.packs:
            r = subprocess.run([a.packs, os.path.join(scratch, "assets/remote/packs"),
                                os.path.join(scratch, "assets/streaming/Android")],
                               capture_output=True, text=True)
            if r.returncode != 0:
                failed.append(f"km-packs failed (exit {r.returncode}):\n{r.stdout}{r.stderr}")
        if failed:
            print("\n".join(failed))
            return 2

        drift = []
        for rel in sorted(files_under(os.path.join(scratch, "assets"))):
            ours = os.path.join(src, "assets", rel)
            made = os.path.join(scratch, "assets", rel)
            if not os.path.exists(ours):
                drift.append(f"assets/{rel}: written by a generator but not committed")
            elif not filecmp.cmp(ours, made, shallow=False):
                drift.append(f"assets/{rel}: differs from what its generator writes")
        if drift:
            print("Generated files out of date; run the generators and commit what they write:")
            print("\n".join("  " + d for d in drift))
            return 1
    print(f"{len(GENERATORS)} generators{' and km-packs' if a.packs else ''}: every generated file matches")
    return 0


if __name__ == "__main__":
    sys.exit(main())
