#!/usr/bin/env bash
# Runs every test: set-up, the four builds, then side by side the native tests (sanitizers)
# and the x86, x64 and ARM64 builds under Wine, each in a prefix of its own with its own
# virtual display and wineserver (ARM64 in the emulated arm64 Wine, a shorter list, see
# the README). Each run's output is printed when all have ended.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
start=$SECONDS
bash tools/setup.sh
bash tools/build.sh x86 x64 arm64 native

logs=build/test-logs
rm -rf "$logs" && mkdir -p "$logs"
runs=(native x86 x64 arm64)
run() { # name command...
  local name=$1 began=$SECONDS rc=0
  shift
  "$@" >"$logs/$name.log" 2>&1 </dev/null || rc=$?
  echo "$rc $((SECONDS - began))" >"$logs/$name.status"
}
run native ctest --preset native -j 4 &
run x86 env QUORVEL_WINE_ARCH=x86 bash tools/wine-ctest.sh x86 &
run x64 env QUORVEL_WINE_ARCH=x64 bash tools/wine-ctest.sh x64 &
run arm64 env QUORVEL_WINE_ARCH=arm64 bash tools/wine-ctest.sh arm64 &
wait

status=0
for name in "${runs[@]}"; do
  echo "== $name"
  cat "$logs/$name.log"
done
echo "== summary"
for name in "${runs[@]}"; do
  read -r rc took <"$logs/$name.status" || { rc=1 took=?; }
  if [ "$rc" = 0 ]; then echo "$name: passed in $took s"; else echo "$name: FAILED (exit $rc) after $took s"; status=1; fi
done
echo "tests took $((SECONDS - start)) s"
exit $status
