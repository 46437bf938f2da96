#!/usr/bin/env bash
# Set-up, both packages, and the plugin working in the stand-in editor: interactive
# on a display, otherwise scripted (Create Table with 3 x 4, then About) with screenshots.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash tools/setup.sh
bash tools/build.sh x86 x64
bash tools/package.sh

export WINEPREFIX=$top/build/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
arch=${QUORVEL_DEMO_ARCH:-x64}
bin=$top/build/$arch
if [ -n "${DISPLAY:-}" ] && [ "${1:-}" != "--scripted" ]; then
  exec wine "$bin/standin.exe"
fi
out=$top/build/demo
rm -rf "$out" && mkdir -p "$out"
# Wine maps / to Z:; no Wine tool may run before the display exists, so no winepath.
xvfb-run -a -s "-screen 0 1280x1024x24" wine "$bin/standin.exe" --demo "Z:${out//\//\\}" || {
  cat "$out/error.txt" 2>/dev/null; exit 1; }
for shot in table about editor; do
  [ -f "$out/$shot.bmp" ] && convert "$out/$shot.bmp" "$out/$shot.png" && rm "$out/$shot.bmp"
done
echo "== document in the stand-in editor after Create Table (3 rows, 4 columns):"
cat "$out/document.txt"; echo
echo "== screenshots: $(ls "$out"/*.png | sed "s|$top/||" | tr '\n' ' ')"
