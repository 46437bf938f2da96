#!/usr/bin/env bash
# Configures and builds the given presets (default: x86 x64 arm64 native), side by side:
# each is held up mostly by a few long compiles, so together they finish sooner.
# PRESET:TARGET,... builds only those targets of the preset (and what they need).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(x86 x64 arm64 native)
mkdir -p build

build_one() {
  local preset=${1%%:*} targets=() start=$SECONDS
  [ "$preset" = "$1" ] || IFS=, read -ra targets <<<"${1#*:}"
  if [ ! -f "build/$preset/build.ninja" ]; then
    cmake --preset "$preset" >"build/configure-$preset.log" 2>&1 || {
      cat "build/configure-$preset.log" >&2; echo "configuring $preset failed" >&2; return 1; }
  fi
  cmake --build --preset "$preset" ${targets[@]+--target "${targets[@]}"} -- -k 0 >"build/build-$preset.log" 2>&1 || {
    grep -E 'error|FAILED' -A4 "build/build-$preset.log" | head -60 >&2; echo "build of $1 failed" >&2; return 1; }
  echo "built $1 in $((SECONDS - start)) s"
}

pids=()
for preset in "${presets[@]}"; do
  build_one "$preset" &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
exit $status
