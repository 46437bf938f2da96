#!/usr/bin/env bash
# Set-up, the three packages, and the plugin working in the stand-in editor: interactive
# on a display, otherwise scripted (Create Table with 3 x 4, then About) with screenshots.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
arch=${QUORVEL_DEMO_ARCH:-x64}
case $arch in x86 | x64) ;; *) echo "demo: QUORVEL_DEMO_ARCH is x86 or x64 (the stand-in editor runs in this machine's Wine)" >&2; exit 2 ;; esac
bash tools/setup.sh
# What ships, the stand-in editor, and the x86 and x64 tests: this way the two commands
# share the builds' time about evenly (the test command builds what is left).
bash tools/build.sh x86 x64 arm64:Quorvel
bash tools/release/package.sh

. "$top/tools/wine/env.sh"
bin=$top/build/$arch
if [ -n "${DISPLAY:-}" ] && [ "${1:-}" != "--scripted" ]; then
  exec wine "$bin/standin.exe"
fi
out=$top/build/demo
rm -rf "$out" && mkdir -p "$out/100" "$out/150"
# Once at 96 DPI (100 %) and once at 144 DPI (150 %). Wine maps / to Z:, and no Wine
# tool may run before the display exists, so paths are mapped here, not by winepath.
tools/wine/session.sh bash -c '
  key="HKCU\Control Panel\Desktop"
  status=0
  for scale in 100 150; do
    dpi=$(( scale * 96 / 100 ))
    wine reg add "$key" /v LogPixels /t REG_DWORD /d $dpi /f >/dev/null 2>&1
    wine "$1" --demo "Z:$(echo "$2/$scale" | tr / \\\\)" || status=1
  done
  wine reg add "$key" /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
  exit $status' demo "$bin/standin.exe" "$out" || { cat "$out"/*/error.txt 2>/dev/null; exit 1; }
for scale in 100 150; do
  for shot in table table-dark about editor; do
    bmp=$out/$scale/$shot.bmp
    [ -f "$bmp" ] && convert "$bmp" "$out/$scale/$shot.png" && rm "$bmp"
  done
done
echo "== document in the stand-in editor after Create Table (3 rows, 4 columns):"
cat "$out/100/document.txt"; echo
echo "== screenshots: $(cd "$top" && ls build/demo/*/*.png | tr '\n' ' ')"
