#!/usr/bin/env bash
# Builds everything and runs every test (unit tests and headless scripts) with CTest; then builds
# the game and its tests again with AddressSanitizer and UndefinedBehaviorSanitizer in a second
# folder and runs the whole suite once more there. KM_SANITIZE=0 skips the second pass.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KM_WERROR=ON bash "$here/scripts/build.sh"
export SDL_AUDIODRIVER=dummy
(cd "${KM_BUILD_DIR:-$here/build}" && ctest --output-on-failure -j"$(nproc)" --timeout 600)

[ "${KM_SANITIZE:-1}" = 0 ] && exit 0
san="${KM_SANITIZE_BUILD_DIR:-$here/build-sanitize}"
# Any finding ends the program with a report, so the test that met it fails. Leaks at exit are
# not findings here.
export ASAN_OPTIONS="detect_leaks=0:strict_string_checks=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cmake -S "$here" -B "$san" -G Ninja -DCMAKE_BUILD_TYPE=Sanitize -DKM_SANITIZE=ON -DKM_MODULE_FILTER="" >/dev/null
cmake --build "$san"
cd "$san"
ctest --output-on-failure -j"$(nproc)" --timeout 1200
