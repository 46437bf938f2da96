#!/usr/bin/env bash
# Runs every test: set-up, the three builds, the native tests (sanitizers), then the
# x86 and x64 builds under Wine on a virtual display with one wineserver kept alive.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
start=$(date +%s)
bash tools/setup.sh
bash tools/build.sh x86 x64 native

status=0
ctest --preset native || status=1

export WINEPREFIX=$top/build/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  wineserver -p
  # Start the prefix'"'"'s services now: started under ctest they would inherit its
  # output pipes and keep it waiting after every test has ended.
  wine cmd /c exit >/dev/null 2>&1 </dev/null
  status=0
  for preset in x86 x64; do
    echo "== $preset under Wine"
    ctest --preset $preset || status=1
  done
  wineserver -k
  exit $status' || status=1

echo "tests took $(( $(date +%s) - start )) s"
exit $status
