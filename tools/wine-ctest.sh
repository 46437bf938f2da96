#!/usr/bin/env bash
# wine-ctest.sh PRESET... [-- CTEST-ARGS]: runs the presets' ctest under Wine on a virtual
# display, with one wineserver kept alive for the whole run.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
presets=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do presets+=("$1"); shift; done
[ "${1:-}" = "--" ] && shift
cd "$top"
exec tools/wine/session.sh bash -c '
  status=0
  presets=$1; shift
  for preset in $presets; do
    echo "== $preset under Wine"
    ctest --preset "$preset" "$@" || status=1
  done
  exit $status' wine-ctest "${presets[*]}" "$@"
