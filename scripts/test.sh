#!/usr/bin/env bash
# Builds everything and runs every test (unit tests and headless scripts) with CTest.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KM_WERROR=ON bash "$here/scripts/build.sh"
export SDL_AUDIODRIVER=dummy
cd "${KM_BUILD_DIR:-$here/build}"
ctest --output-on-failure -j"$(nproc)" --timeout 600
