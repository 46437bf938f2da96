#!/usr/bin/env bash
# Configures and builds the given presets (default: x86 x64 arm64 native).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(x86 x64 arm64 native)
for preset in "${presets[@]}"; do
  [ -f "build/$preset/build.ninja" ] || cmake --preset "$preset" >"build/configure-$preset.log" 2>&1 || {
    cat "build/configure-$preset.log" >&2; exit 1; }
  cmake --build --preset "$preset" -- -k 0 >"build/build-$preset.log" 2>&1 || {
    grep -E 'error|FAILED' -A4 "build/build-$preset.log" | head -60 >&2; echo "build of $preset failed" >&2; exit 1; }
  echo "built $preset"
done
