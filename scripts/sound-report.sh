#!/usr/bin/env bash
# Records 30 s of the home screen and 30 s of a level (License 2, driven by the autopilot) from a
# headless game, and summarises each with sox: RMS and peak level, the level in four bands, and a
# spectrogram. Everything goes to build/sound-report/ (or $1). For the notes, not the tests:
# sox comes from `scripts/install-deps.sh --report-tools`.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:-$here/build/sound-report}"
game="${KM_GAME:-$here/build/kestrelmark}"
command -v sox >/dev/null || { echo "sound-report: sox is missing (scripts/install-deps.sh --report-tools)"; exit 2; }
mkdir -p "$out"
cat >"$out/capture.km" <<KM
pref set int VrelGDPRPopupShown 1
load Boot
wait 12 until scene ChapterSelect active
frames 5
audio capture start
seconds 12
tap Canvas/Safe/TopBar/Settings
seconds 3
tap SettingsOverlay/Window/Close
seconds 15
audio capture save $out/menu.wav
pref set string GameMode License
call Content LoadNextLevel 2
wait 3 until scene License_2 loaded
wait 2 until scene HUD loaded
wait 2 until exists "AllCarsContainer/Mini_Cooper(Clone)"
wait 5 until missing LoadingOverlay
audio capture start
seconds 1
tap "HUD  Prefab In Game/Pages/Page 1/Window/OK"
autopilot on
seconds 29
audio capture save $out/level.wav
KM
"$game" --headless --temp-data-dir --script "$out/capture.km" >"$out/capture.log" 2>&1 || { tail -5 "$out/capture.log"; exit 1; }

band() {   # file lo hi: RMS dBFS of the mono mix in the band
  local f=$1 lo=$2 hi=$3 filt
  if [ "$lo" = 0 ]; then filt="sinc -$hi"; else filt="sinc $lo-$hi"; fi
  sox "$f" -n remix - $filt stat 2>&1 | awk '/RMS +amplitude/ { v = $3; if (v <= 0) v = 1e-10; printf "%.1f", 20 * log(v) / log(10) }'
}
for name in menu level; do
  f="$out/$name.wav"
  stats=$(sox "$f" -n stats 2>&1)
  rms=$(awk '/^RMS lev dB/ { print $4 }' <<<"$stats")
  peak=$(awk '/^Pk lev dB/ { print $4 }' <<<"$stats")
  len=$(soxi -D "$f")
  printf '%s: %.1f s, RMS %s dBFS, peak %s dBFS; bands (dBFS): <250 Hz %s, 250-2k %s, 2k-6k %s, >6k %s\n' \
    "$name" "$len" "$rms" "$peak" "$(band "$f" 0 250)" "$(band "$f" 250 2000)" "$(band "$f" 2000 6000)" "$(band "$f" 6000 20000)"
  sox "$f" -n remix - spectrogram -x 1200 -y 300 -z 90 -t "$name" -o "$out/$name.png"
done
echo "sound-report: $out (menu.wav, level.wav and their spectrograms)"
