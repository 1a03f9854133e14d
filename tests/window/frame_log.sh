#!/bin/sh
# Plays a level by script in a window on a virtual display with the frame log on, then checks the
# log: a header, one line a frame, and the level's frames timed and counted (draw calls,
# triangles, shaded pixels of a 1280x720 frame, shadow-map texels of the sunny town).
# Usage: frame_log.sh GAME SCRIPT LOG
set -eu
game=$1 script=$2 log=$3
rm -f "$log"
xvfb-run -a -s "-screen 0 1280x720x24" "$game" --window --width 1280 --height 720 --temp-data-dir --script "$script" --frame-log "$log"
awk -F '\t' '
NR == 1 {
    if ($1 != "frame" || $2 != "ms" || $6 != "draw_calls" || $9 != "pixels" || $10 != "shadow_pixels" || $11 != "interface_pixels" || $14 != "view") { print "bad header: " $0; bad = 1 }
    next
}
{
    if (NF != 14) { print "line " NR ": " NF " fields"; bad = 1 }
    if (prev != "" && $1 != prev + 1) { print "line " NR ": frame " $1 " after " prev; bad = 1 }
    prev = $1
    if ($2 <= 0) { print "line " NR ": frame time " $2; bad = 1 }
    if ($14 == "level") {
        level++
        if ($6 <= 0 || $7 <= 0 || $9 <= 0) { print "level frame " $1 ": draws " $6 ", triangles " $7 ", pixels " $9; bad = 1 }
        if ($12 != 1280 || $13 != 720) { print "level frame " $1 ": size " $12 "x" $13; bad = 1 }
        # A drawn town covers the screen at least once.
        if ($9 < 1280 * 720) { print "level frame " $1 ": only " $9 " pixels shaded"; bad = 1 }
        if ($10 <= 0) { print "level frame " $1 ": no shadow texels"; bad = 1 }
        if ($11 <= 0 || $11 >= $9) { print "level frame " $1 ": interface pixels " $11 " of " $9; bad = 1 }
    }
}
END {
    if (level != 60) { print level " frames named level, not 60"; bad = 1 }
    if (NR < 100) { print "only " NR " lines"; bad = 1 }
    exit bad
}' "$log"
