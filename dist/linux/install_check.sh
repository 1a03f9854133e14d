#!/usr/bin/env bash
# What a player's install holds, checked: the build installed into a scratch prefix, the
# installed program started headless on a script (on its own installed assets, never the source
# tree's), the menu entry and the metainfo validated, the icons and the man page in place.
#   install_check.sh BUILD_DIR THIS_FOLDER
set -euo pipefail
build=$1
here=$2
id=net.kestrelmark.Kestrelmark
prefix=$(mktemp -d "${TMPDIR:-/tmp}/km-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
bin="$prefix/bin/kestrelmark"
[ -x "$bin" ] || { echo "no installed program at $bin"; exit 1; }
[ ! -e "$prefix/share/kestrelmark/assets/remote" ] || { echo "the content server's documents were installed"; exit 1; }

if ! out=$(cd / && env -u KM_ASSETS_DIR "$bin" --headless --temp-data-dir --script "$here/installed.km" 2>&1); then
  echo "$out" | tail -20
  echo "the installed game failed its script"
  exit 1
fi
if ! grep -qF "assets: $prefix/share/kestrelmark/assets" <<<"$out"; then
  echo "$out" | grep -m3 'assets' || true
  echo "the installed game did not read its own installed assets"
  exit 1
fi

desktop-file-validate "$prefix/share/applications/$id.desktop"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/$id.metainfo.xml"
for size in 48 64 128 256 512; do
  [ -s "$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png" ] || { echo "no ${size}px icon"; exit 1; }
done
[ -s "$prefix/share/icons/hicolor/scalable/apps/$id.svg" ] || { echo "no scalable icon"; exit 1; }
if command -v help2man >/dev/null; then
  grep -qF -- 'temp\-data\-dir' "$prefix/share/man/man6/kestrelmark.6" || { echo "the man page lacks the options"; exit 1; }
fi
echo "install check passed: $(find "$prefix" -type f | wc -l) files"
