#!/bin/sh
# Plays a level by script in a window on a virtual display with the frame log on, then checks the
# log: a header, one line a frame, and the level's frames timed and counted (draw calls,
# triangles, shaded pixels of a 1280x720 frame, shadow-map texels of the sunny town), with no
# texture uploaded and no shader program built while the level is driven. The scene's scale is
# pinned at SCALE (KM_RENDER_SCALE) and every level frame must show it; the picture the script takes
# at the end is always the whole window drawn at full size, so with REFERENCE (the picture of a run
# at another scale) the two must be the same file.
# Usage: frame_log.sh GAME SCRIPT LOG SCALE [REFERENCE]
set -eu
game=$1 script=$2 log=$3 scale=$4 reference=${5:-}
pictures=${log%.tsv}-pictures
rm -rf "$log" "$pictures"
mkdir -p "$pictures"
KM_RENDER_SCALE=$scale KM_PICTURES_DIR=$pictures xvfb-run -a -s "-screen 0 1280x720x24" "$game" --window --width 1280 \
    --height 720 --temp-data-dir --script "$script" --frame-log "$log"
# The PNG header holds the width and height at bytes 16..23.
size=$(od -An -tu1 -j16 -N8 "$pictures/level.png" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 "x" $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }')
[ "$size" = "1280x720" ] || { echo "the picture is $size, not 1280x720"; exit 1; }
if [ -n "$reference" ] && ! cmp -s "$pictures/level.png" "$reference"; then
    echo "the picture at scale $scale is not the one at full size ($reference)"; exit 1
fi
awk -F '\t' -v pinned="$scale" '
NR == 1 {
    for (i = 1; i <= NF; i++) col[$i] = i
    n = split("frame ms update_ms draw_ms present_ms cpu_ms main_cpu_ms uploads programs draw_calls triangles shadow_triangles pixels shadow_pixels interface_pixels width height render_scale view", want, " ")
    for (i = 1; i <= n; i++) if (!(want[i] in col)) { print "no column " want[i] " in the header: " $0; bad = 1 }
    if ($1 != "frame" || $NF != "view") { print "bad header: " $0; bad = 1 }
    fields = NF
    next
}
{
    if (NF != fields) { print "line " NR ": " NF " fields"; bad = 1 }
    if (prev != "" && $1 != prev + 1) { print "line " NR ": frame " $1 " after " prev; bad = 1 }
    prev = $1
    if ($col["ms"] <= 0) { print "line " NR ": frame time " $col["ms"]; bad = 1 }
    if ($col["view"] == "level") {
        level++
        if ($col["cpu_ms"] <= 0 || $col["main_cpu_ms"] <= 0) { print "level frame " $1 ": CPU time " $col["cpu_ms"] ", main thread " $col["main_cpu_ms"]; bad = 1 }
        if ($col["main_cpu_ms"] > $col["cpu_ms"] + 0.5) { print "level frame " $1 ": main thread " $col["main_cpu_ms"] " ms of " $col["cpu_ms"]; bad = 1 }
        if ($col["draw_calls"] <= 0 || $col["triangles"] <= 0 || $col["pixels"] <= 0) { print "level frame " $1 ": draws " $col["draw_calls"] ", triangles " $col["triangles"] ", pixels " $col["pixels"]; bad = 1 }
        if ($col["width"] != 1280 || $col["height"] != 720) { print "level frame " $1 ": size " $col["width"] "x" $col["height"]; bad = 1 }
        # A drawn town covers its scene target at least once (the window at scale 1).
        s = $col["render_scale"]
        if (s < 0.69 || s > 1) { print "level frame " $1 ": scene scale " s; bad = 1 }
        if (s != pinned + 0) { print "level frame " $1 ": scene scale " s ", pinned at " pinned; bad = 1 }
        # The scene camera stops under the banner (50 of 720 rows), and shades its pixels about once each.
        if ($col["pixels"] < 0.9 * int(1280 * s + 0.5) * int(720 * s + 0.5)) { print "level frame " $1 ": only " $col["pixels"] " pixels shaded at scale " s; bad = 1 }
        if ($col["shadow_pixels"] <= 0) { print "level frame " $1 ": no shadow texels"; bad = 1 }
        if ($col["interface_pixels"] <= 0 || $col["interface_pixels"] >= $col["pixels"]) { print "level frame " $1 ": interface pixels " $col["interface_pixels"] " of " $col["pixels"]; bad = 1 }
        # The level warmed its textures as it loaded: none is sent to the GPU while it is driven.
        if ($col["uploads"] != 0) { print "level frame " $1 ": " $col["uploads"] " textures uploaded"; bad = 1 }
        # And it built the shaders its objects can draw with: none is compiled on first use.
        if ($col["programs"] != 0) { print "level frame " $1 ": " $col["programs"] " shader programs built"; bad = 1 }
    }
}
END {
    if (level != 60) { print level " frames named level, not 60"; bad = 1 }
    if (NR < 100) { print "only " NR " lines"; bad = 1 }
    exit bad
}' "$log"
