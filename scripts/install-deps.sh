#!/usr/bin/env bash
# Installs the Debian packages the game needs to build, run and test. Safe to run again: it only
# installs what is missing. With --report-tools it installs the note-making tools instead.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev
  libsdl2-dev libepoxy-dev libmeshoptimizer-dev libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libgbm1
  libbullet-dev libglm-dev nlohmann-json3-dev libsqlite3-dev
  libcurl4-openssl-dev libcpp-httplib-dev libssl-dev
  libfreetype-dev libharfbuzz-dev libfribidi-dev libstb-dev
  libimgui-dev librecast-dev libvorbis-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core fonts-noto-core fonts-noto-cjk
  python3 xvfb xauth
  desktop-file-utils appstream help2man
)
# Tools for the notes only, never needed to build, run or test: sox summarises sound captures
# (scripts/sound-report.sh). Installed with --report-tools.
if [ "${1:-}" = "--report-tools" ]; then
  packages=(sox)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
