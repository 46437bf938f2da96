#!/usr/bin/env bash
# Reproduces every performance figure: the native generator benchmark, then the Wine
# benchmark for x86 and x64, and, when QUORVEL_NOTEPADPP names a folder of Notepad++'s
# portable zips, a 50 x 50 table and the largest in the editor itself. Prints tables, then the
# same figures as docs/performance.md's tables show them; never a pass or fail.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bench_started=$SECONDS
# Everything printed is kept, for the tables at the end.
mkdir -p build
exec > >(tee build/bench.log)
bash tools/setup.sh >/dev/null
bash tools/build.sh bench x86 x64 arm64 >/dev/null
. tools/wine/env.sh

echo "== machine"
echo "cpu: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'), $(nproc) cores; $(wine --version)"
echo
echo "== fragment generation, natively (Google Benchmark, medians of 5)"
build/bench/benchmarks/table_text_bench --benchmark_counters_tabular=true 2>/dev/null | grep -E 'median|Benchmark|^-' || true
echo
tools/wine/session.sh bash -c '
  for arch in x86 x64; do
    echo "== under Wine, $arch (medians; each figure beside its A/A control and spread)"
    (cd build/$arch && wine wine_bench.exe)
    echo
  done'
# In Notepad++ itself, when QUORVEL_NOTEPADPP names a folder of its portable zips.
if [ -n "${QUORVEL_NOTEPADPP:-}" ]; then
  for arch in x86 x64; do
    zip=$(ls "$QUORVEL_NOTEPADPP"/notepad++-*-"$arch".zip 2>/dev/null | head -1)
    [ -n "$zip" ] || { echo "== Notepad++, $arch: no zip in $QUORVEL_NOTEPADPP"; continue; }
    dir=$top/build/bench-real-editor/$arch
    rm -rf "$dir" && mkdir -p "$dir/plugins/Quorvel" && unzip -q "$zip" -d "$dir"
    cp "build/$arch/plugins/Quorvel/Quorvel.dll" "$dir/plugins/Quorvel/"
    echo "== in Notepad++ ($(basename "$zip" .zip)), $arch"
    tools/wine/session.sh wine "build/$arch/real_editor_bench.exe" "$(echo "Z:$dir" | tr / '\\')" </dev/null
    echo
  done
else
  echo "== in Notepad++: skipped, QUORVEL_NOTEPADPP is not set"
  echo
fi
echo "== footprint, as docs/performance.md's table shows it"
# pefile, as the docs test reads the same figures.
/usr/bin/python3 - "$top/build" <<'PY'
import os, sys
import pefile
builds = sys.argv[1]
rows = {"size": [], "base": [], "ratio": [], "imports": [], "relocations": []}
for arch in ("x86", "x64", "arm64"):
    dll = os.path.join(builds, arch, "plugins", "Quorvel", "Quorvel.dll")
    base = os.path.getsize(os.path.join(builds, arch, "footprint_baseline.dll"))
    image = pefile.PE(dll)
    size = os.path.getsize(dll)
    rows["size"].append("{:,} bytes".format(size))
    rows["base"].append("{:,} bytes".format(base))
    rows["ratio"].append("%.2f" % (size / base))
    rows["imports"].append(str(sum(len(d.imports) for d in image.DIRECTORY_ENTRY_IMPORT)))
    rows["relocations"].append(str(sum(1 for b in image.DIRECTORY_ENTRY_BASERELOC for e in b.entries if e.type != 0)))
print("| | x86 | x64 | ARM64 |\n| --- | --- | --- | --- |")
for label, key in (("`Quorvel.dll`, stripped, static runtime", "size"),
                   ("baseline: a plain DLL of the same tool chain", "base"),
                   ("ratio to the baseline (goal 1.25)", "ratio"), ("functions imported", "imports"),
                   ("base relocations", "relocations")):
    print("| %s | %s |" % (label, " | ".join(rows[key])))
PY
echo
echo "== the figures above, as docs/performance.md's tables show them"
/usr/bin/python3 benchmarks/as_markdown.py <build/bench.log
echo "bench: $((SECONDS - bench_started)) s in all"
