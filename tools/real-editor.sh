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
declare -A preset=([x86]=x86 [x64]=x64 [arm64]=arm64)
archs=()
for zip in "$folder"/notepad++-*-x86.zip "$folder"/notepad++-*-x64.zip "$folder"/notepad++-*-arm64.zip; do
  [ -f "$zip" ] || continue
  arch=${zip##*-}; arch=${arch%.zip}
  [ -z "${QUORVEL_REAL_EDITOR_ARCHS:-}" ] || [[ " $QUORVEL_REAL_EDITOR_ARCHS " == *" $arch "* ]] || continue
  archs+=("$arch")
done
[ ${#archs[@]} -gt 0 ] || { echo "real editor: no notepad++-*-{x86,x64,arm64}.zip in $folder"; exit 1; }

run_arch() { # arch zip
  local arch=$1 zip=$2 bin=$top/build/${preset[$1]} dir=$out/$1
  for copy in light dark; do
    mkdir -p "$dir/$copy" && unzip -q "$zip" -d "$dir/$copy" || return 1
    mkdir -p "$dir/$copy/plugins/Quorvel"
    cp "$bin/plugins/Quorvel/Quorvel.dll" "$dir/$copy/plugins/Quorvel/" || return 1
  done
  local win
  win() { echo "Z:$1" | tr / '\\'; }
  QUORVEL_WINE_LANE=real-$arch QUORVEL_WINE_ARCH=${preset[$arch]} tools/wine-session bash -c '
    if [ "$QUORVEL_WINE_ARCH" = arm64 ]; then run=("$1/tools/wine-run-arm64"); else run=("$1/tools/wine-run"); fi
    exec "${run[@]}" "$2" "${@:3}"' real-editor "$top" "$bin/real_editor_tests.exe" \
    --light="$(win "$dir/light")" --dark="$(win "$dir/dark")" --arch="$arch"
}

pids=()
for arch in "${archs[@]}"; do
  zip=$(ls "$folder"/notepad++-*-"$arch".zip | head -1)
  run_arch "$arch" "$zip" >"$out/$arch.log" 2>&1 </dev/null &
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
