#!/usr/bin/env bash
# Configures and builds the game and its tests into build/ (RelWithDebInfo unless BUILD_TYPE is set).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
build="${KM_BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" -DKM_MODULE_FILTER="" >/dev/null
cmake --build "$build" "$@"
