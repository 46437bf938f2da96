#!/usr/bin/env bash
# Reproduces every performance figure: the native generator benchmark, then the Wine
# benchmark for x86 and x64. Prints tables; never a pass or fail.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash tools/setup.sh >/dev/null
bash tools/build.sh bench x86 x64 arm64 >/dev/null
. tools/wine-env.sh

echo "== machine"
echo "cpu: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'), $(nproc) cores; $(wine --version)"
echo
echo "== fragment generation, natively (Google Benchmark, medians of 5)"
build/bench/benchmarks/table_text_bench --benchmark_counters_tabular=true 2>/dev/null | grep -E 'median|Benchmark|^-' || true
echo
tools/wine-session bash -c '
  for arch in x86 x64; do
    echo "== under Wine, $arch (medians; each figure beside its A/A control and spread)"
    (cd build/$arch && wine wine_bench.exe)
    echo
  done'
echo "== package sizes"
for arch in x86 x64 arm64; do
  printf '%s: Quorvel.dll %s bytes, runtime baseline %s bytes\n' "$arch" \
    "$(stat -c %s build/$arch/plugins/Quorvel/Quorvel.dll)" "$(stat -c %s build/$arch/footprint_baseline.dll)"
done
