#!/usr/bin/env bash
# release_record_test.sh: the DLLs built in build/ and the zips in dist/ hold to the record of
# every release, releases.json. A recorded version must be its recorded bytes. A version not
# recorded yet must be higher than the last release, have its changes in CHANGELOG.md, and
# differ from the last release in more than the version: this source built again as the
# last release's version, in a copy elsewhere, must not give that release's DLLs.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
py=/usr/bin/python3
record=$top/tools/release/record.py
"$py" "$record" check "$top/build" "$top/dist" || exit 1
version=$(sed -n 's/^project(Quorvel VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
[ -z "$("$py" "$record" epoch "$version")" ] || exit 0

last=$("$py" -c 'import json,sys; print(json.load(open(sys.argv[1]))["releases"][-1]["version"])' "$top/releases.json") \
  || { echo "release record: releases.json names no last release"; exit 1; }
copy=$top/build/as-last/Quorvel
rm -rf "$top/build/as-last" && mkdir -p "$copy/build"
(cd "$top" && git ls-files -z | tar --null -T - -cf -) | tar -C "$copy" -xf - || exit 1
ln -s "$top/build/third_party" "$copy/build/third_party"
sed -i "s/^project(Quorvel VERSION $version /project(Quorvel VERSION $last /" "$copy/CMakeLists.txt"
grep -q "^project(Quorvel VERSION $last " "$copy/CMakeLists.txt" || { echo "release record: the copy's version is not $last"; exit 1; }
status=0 pids=()
for preset in x86 x64 arm64; do
  (cd "$copy" && cmake --preset "$preset" >"build/configure-$preset.log" 2>&1 \
    && cmake --build --preset "$preset" --target Quorvel >"build/build-$preset.log" 2>&1) \
    || { tail -20 "$copy/build/build-$preset.log"; echo "release record: the $preset build as $last failed"; exit 1; } &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
[ $status = 0 ] || exit 1
"$py" "$record" same-as-last "$copy/build" || exit 1
echo "release record: this source built as $last is not that release: $version changes its DLLs"
rm -rf "$top/build/as-last"
