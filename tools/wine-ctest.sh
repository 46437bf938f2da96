#!/usr/bin/env bash
# wine-ctest.sh PRESET... [-- CTEST-ARGS]: runs the presets' ctest under Wine on a virtual
# display, with one wineserver kept alive for the whole run.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
presets=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do presets+=("$1"); shift; done
[ "${1:-}" = "--" ] && shift
export WINEPREFIX=$top/build/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
cd "$top"
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  wineserver -p
  # Start the prefix services now: started under ctest they would inherit its output
  # pipes and keep it waiting after every test has ended.
  wine cmd /c exit >/dev/null 2>&1 </dev/null
  status=0
  presets=$1; shift
  for preset in $presets; do
    echo "== $preset under Wine"
    ctest --preset "$preset" "$@" || status=1
  done
  wineserver -k
  exit $status' wine-ctest "${presets[*]}" "$@"
