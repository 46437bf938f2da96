#!/usr/bin/env bash
# Runs every test: set-up, the four builds, the native tests (sanitizers), then the
# x86 and x64 builds under Wine on a virtual display with one wineserver kept alive, and
# the ARM64 build in the arm64 Wine (emulated; a shorter list, see the README).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
start=$(date +%s)
bash tools/setup.sh
bash tools/build.sh x86 x64 arm64 native

status=0
ctest --preset native || status=1

bash tools/wine-ctest.sh x86 x64 || status=1

QUORVEL_WINE_ARCH=arm64 bash tools/wine-ctest.sh arm64 || status=1

echo "tests took $(( $(date +%s) - start )) s"
exit $status
