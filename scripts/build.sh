#!/usr/bin/env bash
# Configures and builds the game and its tests into build/ (RelWithDebInfo unless BUILD_TYPE is set;
# KM_WERROR=ON turns warnings into errors, as CI does).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
build="${KM_BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" -DKM_MODULE_FILTER="" -DKM_WERROR="${KM_WERROR:-OFF}" >/dev/null
cmake --build "$build" "$@"
