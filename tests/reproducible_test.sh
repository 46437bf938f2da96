#!/usr/bin/env bash
# reproducible_test.sh: the packages built again from a copy of the sources at another
# path, with another umask, time zone and parallelism, are byte for byte those in dist/.
# Reuses the tool chains set-up made, but for Zig's cache. Names the first file and offset that
# differ.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
copy=$top/build/reproduce/elsewhere/Quorvel
[ -f "$top/dist/SHA256SUMS" ] || { echo "reproducible: no dist/SHA256SUMS: run tools/release/package.sh first"; exit 1; }
rm -rf "$top/build/reproduce" && mkdir -p "$copy/build"
# The sources as they stand, without the build tree; the tool chains by link.
(cd "$top" && git ls-files -z | tar --null -T - -cf -) | tar -C "$copy" -xf - || exit 1
# The tool chains by link, but a Zig cache of its own, empty: Zig's runtime built again at
# another path must not change a byte of dist/, the build record included.
mkdir -p "$copy/build/third_party/zig-cache"
for f in "$top"/build/third_party/*; do
  [ "$(basename "$f")" = zig-cache ] || ln -s "$f" "$copy/build/third_party/"
done
# The time dist/'s build record names: the version's record, or the commit's.
epoch=$(/usr/bin/python3 "$top/tools/release/buildinfo.py" epoch "$top"/dist/*.buildinfo) \
  || { echo "reproducible: $epoch"; exit 1; }
# The copy is no git checkout: it is told the commit dist/'s build record names.
commit=$(sed -n 's/^Commit: //p' "$top"/dist/*.buildinfo)
[ -n "$commit" ] || { echo "reproducible: dist/ has no build record naming its commit"; exit 1; }

build() { # preset
  umask 077
  export TZ=XYZ-14
  cd "$copy" && cmake --preset "$1" >"build/configure-$1.log" 2>&1 \
    && cmake --build --preset "$1" --target Quorvel -- -j 1 >"build/build-$1.log" 2>&1 \
    || { tail -20 "build/configure-$1.log" "build/build-$1.log" 2>/dev/null; echo "reproducible: the $1 build in the copy failed"; return 1; }
}
status=0
pids=()
for preset in x86 x64 arm64; do build "$preset" & pids+=($!); done
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
[ $status = 0 ] || exit 1
(umask 077; export TZ=XYZ-14 SOURCE_DATE_EPOCH=$epoch QUORVEL_COMMIT=$commit; bash "$copy/tools/release/package.sh" "$copy/build" "$copy/dist" >/dev/null) \
  || { echo "reproducible: packaging the copy failed"; exit 1; }

compare() { # what, first file, second file
  if cmp -s "$2" "$3"; then echo "ok: $1 identical"; return 0; fi
  echo "FAIL: $1 differs: $(cmp "$2" "$3" 2>&1 | sed "s|$top/||g")"
  return 1
}
for arch in x86 x64 arm64; do
  compare "Quorvel.dll ($arch)" "$top/build/$arch/plugins/Quorvel/Quorvel.dll" "$copy/build/$arch/plugins/Quorvel/Quorvel.dll" || status=1
done
for f in "$top"/dist/*; do
  compare "dist/$(basename "$f")" "$f" "$copy/dist/$(basename "$f")" || status=1
done
[ $status = 0 ] && rm -rf "$top/build/reproduce"
exit $status
