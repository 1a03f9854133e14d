#!/usr/bin/env bash
# The window opens as the player left it: a run at 1000x600 is remembered, and the next run with
# no size given opens at 1000x600 again; a size that no window can have is not kept.
#   window_memory.sh KESTRELMARK XVFB_RUN
set -euo pipefail
game=$1
xvfb=$2
data=$(mktemp -d "${TMPDIR:-/tmp}/km-window-XXXXXX")
trap 'rm -rf "$data"' EXIT
run() { SDL_AUDIODRIVER=dummy "$xvfb" -a -s "-screen 0 1920x1080x24" "$game" --data-dir "$data" --frames 5 "$@" >/dev/null 2>&1; }
size() { python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]))' "$1"; }

run --width 1000 --height 600
run --screenshot "$data/second.png"
[ "$(size "$data/second.png")" = 1000x600 ] || { echo "the second window was $(size "$data/second.png"), not the remembered 1000x600"; exit 1; }

# A stored size no window can have gives the usual size at the desktop's scale (1 on this display).
python3 - "$data/prefs.db" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("update prefs set ival = 5 where key = 'Window.Width'")
db.commit()
PY
run --screenshot "$data/third.png"
[ "$(size "$data/third.png")" = 1280x720 ] || { echo "a window of width 5 was kept: $(size "$data/third.png")"; exit 1; }
echo "window memory: remembered 1000x600, refused a width of 5"
