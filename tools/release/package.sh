#!/usr/bin/env bash
# package.sh [BUILDS [DIST]]: packages the built DLLs as the editor's plugin manager
# installs them (Quorvel.dll, with LICENSE and THIRD-PARTY-NOTICES, at the root of a zip),
# with the plugin-list entries dist/plugin-list-ARCH.json, the build record
# dist/Quorvel-VERSION.buildinfo and dist/SHA256SUMS over the zips, the entries and the record.
# One version gives the same bytes anywhere, from any commit whose DLLs are its: the zips take
# their time from the version's record in releases.json, or, for a version not released
# yet, from SOURCE_DATE_EPOCH when set, else the commit's own time.
#   QUORVEL_RELEASE_BASE  where the zips are published; the entries' download addresses
#                         are built from it (default: the project's release page for the version)
#   package.sh [BUILD-DIR [DIST-DIR]]  (defaults: build, dist)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
builds=${1:-$top/build}
dist=${2:-$top/dist}
version=$(sed -n 's/^project(Quorvel VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
[ -n "$version" ] || { echo "package: no version in CMakeLists.txt's project()" >&2; exit 1; }
# A released version takes its time from its record, whatever commit builds it; a version
# not released yet takes the commit's.
recorded=$(/usr/bin/python3 "$top/tools/release/record.py" epoch "$version") \
  || { echo "package: $recorded" >&2; exit 1; }
if [ -n "$recorded" ]; then
  [ -z "${SOURCE_DATE_EPOCH:-}" ] || [ "$SOURCE_DATE_EPOCH" = "$recorded" ] \
    || { echo "package: SOURCE_DATE_EPOCH is $SOURCE_DATE_EPOCH, but releases.json records $recorded for $version" >&2; exit 1; }
  SOURCE_DATE_EPOCH=$recorded
elif [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$top" log -1 --format=%ct 2>/dev/null) \
    || { echo "package: not a git checkout, and $version is not in releases.json: set SOURCE_DATE_EPOCH" \
      "to the commit's time" >&2; exit 1; }
fi
base=${QUORVEL_RELEASE_BASE:-https://github.com/quorvel/Quorvel/releases/download/v$version}
# Debian's Python, with Debian's pefile and jsonschema, whatever else is on PATH.
py=/usr/bin/python3
# The commit the build record names; a copy of the sources outside git is told it.
if [ -z "${QUORVEL_COMMIT:-}" ]; then
  QUORVEL_COMMIT=$("$py" "$top/tools/release/buildinfo.py" commit) \
    || { echo "package: set QUORVEL_COMMIT to the commit's hash" >&2; exit 1; }
fi

pairs=()
for arch in x86 x64 arm64; do
  dll=$builds/$arch/plugins/Quorvel/Quorvel.dll
  [ -f "$dll" ] || { echo "package: $dll is not built" >&2; exit 1; }
  case $arch in x86) machine=i686 ;; x64) machine=x86_64 ;; arm64) machine=aarch64 ;; esac
  # Only what the editor can load goes out: six exports, system imports, no test hook.
  check=$("$top/tools/release/check-dll.sh" "$dll" "$machine" "$version") \
    || { echo "$check" >&2; echo "package: $dll fails the DLL check" >&2; exit 1; }
  pairs+=("$arch=$dll")
done
rm -rf "$dist" && mkdir -p "$dist"
"$py" "$top/tools/release/package.py" "$version" "$SOURCE_DATE_EPOCH" "$QUORVEL_COMMIT" "$base" "$dist" "$builds" \
  "${pairs[@]}"
for arch in x86 x64 arm64; do
  check=$("$py" "$top/tools/release/check-release.py" "$dist/plugin-list-$arch.json" "$dist/Quorvel-$version-$arch.zip" "$arch") \
    || { echo "$check" >&2; echo "package: the $arch release fails the release check" >&2; exit 1; }
done
echo "== ${dist#"$top"/}/SHA256SUMS"
cat "$dist/SHA256SUMS"
