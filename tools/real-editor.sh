#!/usr/bin/env bash
# The real-editor lane: the plugin inside Notepad++ itself. QUORVEL_NOTEPADPP names a folder
# of the editor's portable zips (notepad++-VERSION-COMMIT-ARCH.zip); for each architecture
# found there, side by side, each in a Wine prefix, display and wineserver of its own, two
# fresh copies of the editor (one light, one dark) get the built plugin and the driver
# (tests/real_editor) runs its checks in them. Ends with a line per architecture.
# QUORVEL_REAL_EDITOR_ARCHS="x64 ..." runs only those.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
if [ -z "${QUORVEL_NOTEPADPP:-}" ]; then
  echo "real editor: skipped, QUORVEL_NOTEPADPP is not set (it names a folder holding Notepad++'s portable zips)"
  exit 0
fi
folder=$QUORVEL_NOTEPADPP
out=$top/build/real-editor
rm -rf "$out" && mkdir -p "$out"
declare -A zips=()
archs=()
for zip in "$folder"/notepad++-*-x86.zip "$folder"/notepad++-*-x64.zip "$folder"/notepad++-*-arm64.zip; do
  [ -f "$zip" ] || continue
  arch=${zip##*-}; arch=${arch%.zip}
  [ -z "${QUORVEL_REAL_EDITOR_ARCHS:-}" ] || [[ " $QUORVEL_REAL_EDITOR_ARCHS " == *" $arch "* ]] || continue
  archs+=("$arch")
  zips[$arch]=$zip
done
[ ${#archs[@]} -gt 0 ] || { echo "real editor: no notepad++-*-{x86,x64,arm64}.zip in $folder"; exit 1; }

win() { echo "Z:$1" | tr / '\\'; }  # the path as Wine sees it
run_arch() { # arch
  local arch=$1 bin=$top/build/$1 dir=$out/$1
  for copy in light dark; do
    mkdir -p "$dir/$copy/plugins/Quorvel" && unzip -q "${zips[$arch]}" -d "$dir/$copy" || return 1
    cp "$bin/plugins/Quorvel/Quorvel.dll" "$dir/$copy/plugins/Quorvel/" || return 1
  done
  local runner=tools/wine/run.sh
  [ "$arch" = arm64 ] && runner=tools/wine/run-arm64.sh
  QUORVEL_WINE_LANE=real-$arch QUORVEL_WINE_ARCH=$arch tools/wine/session.sh "$runner" "$bin/real_editor_tests.exe" \
    --light="$(win "$dir/light")" --dark="$(win "$dir/dark")" --arch="$arch"
}

pids=()
for arch in "${archs[@]}"; do
  run_arch "$arch" >"$out/$arch.log" 2>&1 </dev/null &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done
status=0
for arch in "${archs[@]}"; do
  echo "== real editor $arch"
  cat "$out/$arch.log"
done
for arch in "${archs[@]}"; do
  line=$(tr -d "\r" <"$out/$arch.log" | grep -E "^real editor $arch: [0-9]+ passed, [0-9]+ failed$" | tail -1)
  if [ -z "$line" ]; then
    echo "real editor $arch: did not run to its end (see above)"
    status=1
  else
    echo "$line"
    [ "$(echo "$line" | sed -E 's/.* ([0-9]+) failed$/\1/')" = 0 ] || status=1
  fi
done
exit $status
