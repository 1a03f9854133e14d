#!/usr/bin/env bash
# A machine with no audio device, no game controller and a home folder the game cannot write:
# the game still starts in a window and plays its frames, saying so in one clear line each and
# nothing else.
#   unfriendly_machine.sh KESTRELMARK XVFB_RUN
set -euo pipefail
game=$1
xvfb=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/km-unfriendly-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
touch "$scratch/a-file"   # a data folder inside a file can never be made, even by root

set +e
out=$(SDL_AUDIODRIVER=no-such-device XDG_DATA_HOME="$scratch/a-file/data" "$xvfb" -a "$game" --frames 120 2>&1)
rc=$?
set -e
[ $rc -eq 0 ] || { echo "$out" | tail -20; echo "the game exited with $rc"; exit 1; }

count() { grep -c -- "$1" <<<"$out" || true; }
fail=0
for what in "audio: no audio" "no game controller connected" "preferences store .* cannot be created"; do
  n=$(count "$what")
  [ "$n" -eq 1 ] || { echo "expected one line for '$what', saw $n"; fail=1; }
done
others=$(grep -E '^\[(warning|error)\]' <<<"$out" | grep -v -e 'audio: no audio' -e 'preferences store .* cannot be created' || true)
[ -z "$others" ] || { echo "other complaints:"; echo "$others"; fail=1; }
[ $fail -eq 0 ] || exit 1
echo "started without sound, controller or a writable home: one line each"
