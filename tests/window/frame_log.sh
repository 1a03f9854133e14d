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
    if ($1 != "frame" || $2 != "ms" || $6 != "cpu_ms" || $7 != "draw_calls" || $10 != "pixels" || $11 != "shadow_pixels" || $12 != "interface_pixels" || $15 != "view") { print "bad header: " $0; bad = 1 }
    next
}
{
    if (NF != 15) { print "line " NR ": " NF " fields"; bad = 1 }
    if (prev != "" && $1 != prev + 1) { print "line " NR ": frame " $1 " after " prev; bad = 1 }
    prev = $1
    if ($2 <= 0) { print "line " NR ": frame time " $2; bad = 1 }
    if ($15 == "level") {
        level++
        if ($6 <= 0) { print "level frame " $1 ": no CPU time"; bad = 1 }
        if ($7 <= 0 || $8 <= 0 || $10 <= 0) { print "level frame " $1 ": draws " $7 ", triangles " $8 ", pixels " $10; bad = 1 }
        if ($13 != 1280 || $14 != 720) { print "level frame " $1 ": size " $13 "x" $14; bad = 1 }
        # A drawn town covers the screen at least once.
        if ($10 < 1280 * 720) { print "level frame " $1 ": only " $10 " pixels shaded"; bad = 1 }
        if ($11 <= 0) { print "level frame " $1 ": no shadow texels"; bad = 1 }
        if ($12 <= 0 || $12 >= $10) { print "level frame " $1 ": interface pixels " $12 " of " $10; bad = 1 }
    }
}
END {
    if (level != 60) { print level " frames named level, not 60"; bad = 1 }
    if (NR < 100) { print "only " NR " lines"; bad = 1 }
    exit bad
}' "$log"
