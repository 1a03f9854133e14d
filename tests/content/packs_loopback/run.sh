#!/usr/bin/env bash
# Runs a driver script against the local content server: the server takes a free loopback port,
# the script's @PACKS@ becomes the address of the server's packs, and the game plays the script.
# Usage: run.sh CONTENT_SERVER GAME SCRIPT [SCREENSHOT_DIR]
set -euo pipefail
server="$1" game="$2" script="$3" shots="${4:-}"
work="$(mktemp -d)"
coproc SERVER { exec "$server" --port 0 --quiet; }
trap 'kill "$SERVER_PID" 2>/dev/null || true; rm -rf "$work"' EXIT
read -r url <&"${SERVER[0]}"
sed -e "s|@PACKS@|${url}packs/|g" -e "s|@SHOTS@|${shots:-$work}|g" "$script" > "$work/run.km"
SDL_AUDIODRIVER=dummy "$game" --headless --temp-data-dir --script "$work/run.km"
