#!/usr/bin/env bash
# Zips each built DLL as the editor's plugin manager installs it: Quorvel.dll at the root.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^project(Quorvel VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
mkdir -p "$top/dist"
for arch in x86 x64 arm64; do
  dll=$top/build/$arch/plugins/Quorvel/Quorvel.dll
  [ -f "$dll" ] || { echo "package: $dll is not built" >&2; exit 1; }
  case $arch in x86) machine=i686 ;; x64) machine=x86_64 ;; arm64) machine=aarch64 ;; esac
  # Only what the editor can load goes out: six exports, system imports, no test hook.
  check=$("$top/tools/check-dll" "$dll" "$machine") || { echo "$check" >&2; echo "package: $dll fails the DLL check" >&2; exit 1; }
  stage=$(mktemp -d)
  cp "$dll" "$stage/Quorvel.dll"
  touch -d '2026-01-01 00:00:00 UTC' "$stage/Quorvel.dll"  # same bytes, same zip
  zip_path=$top/dist/Quorvel-$version-$arch.zip
  rm -f "$zip_path"
  (cd "$stage" && TZ=UTC zip -q -X "$zip_path" Quorvel.dll)
  rm -rf "$stage"
  sha256sum "$zip_path" | sed "s|$top/||"
done
