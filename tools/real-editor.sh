#!/usr/bin/env bash
# The real-editor lane: the plugin inside Notepad++ itself. QUORVEL_NOTEPADPP names a folder
# of the editor's portable zips, named as ours are (notepad++-VERSION-COMMIT-ARCH.zip) or as
# the editor's downloads are (npp.VERSION.portable.zip, .x64.zip, .arm64.zip): one for each
# of x86, x64 and ARM64, or for those QUORVEL_REAL_EDITOR_ARCHS="x64 ..." names. Its older/
# folder, when there, holds older releases, any number per architecture.
# Side by side, each in a Wine prefix, display and wineserver of its own: a lane for each
# architecture's current editor (two fresh copies, one light, one dark) and one for each
# architecture's older releases, one after the other (one copy each, started dark). Ends
# with a line for each release and architecture; exits 77 when skipped.
# QUORVEL_REAL_EDITOR_ONLY=PATTERN runs only the checks it names (a --gtest_filter), and
# each release's line then says "(narrowed)"; without it each release must pass and skip
# exactly the checks counted below, and a filter from anywhere else fails the run.
# QUORVEL_REAL_EDITOR_ARGS adds other arguments to each test run (--gtest_repeat=..., say).
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
if [ -z "${QUORVEL_NOTEPADPP:-}" ]; then
  echo "real editor: skipped, QUORVEL_NOTEPADPP is not set (it names a folder holding Notepad++'s portable zips)"
  exit 77
fi
folder=$QUORVEL_NOTEPADPP
[ -d "$folder" ] || { echo "real editor: QUORVEL_NOTEPADPP=$folder is not a folder"; exit 1; }
known=(x86 x64 arm64)
wanted=(${QUORVEL_REAL_EDITOR_ARCHS:-${known[*]}})
for arch in "${wanted[@]}"; do
  [[ " ${known[*]} " == *" $arch "* ]] \
    || { echo "real editor: QUORVEL_REAL_EDITOR_ARCHS names '$arch', which is none of ${known[*]}"; exit 1; }
done
[ ${#wanted[@]} -gt 0 ] || { echo "real editor: QUORVEL_REAL_EDITOR_ARCHS names no architecture"; exit 1; }

# A zip's release and architecture from its name, as "VERSION ARCH"; nothing for another zip.
release_of() {
  local name=$1
  if [[ $name =~ ^notepad\+\+-([0-9][0-9.]*)-[0-9a-f]+-(x86|x64|arm64)\.zip$ ]]; then
    echo "${BASH_REMATCH[1]} ${BASH_REMATCH[2]}"
  elif [[ $name =~ ^npp\.([0-9][0-9.]*[0-9])\.portable(\.x64|\.arm64)?\.zip$ ]]; then
    local arch=${BASH_REMATCH[2]#.}
    echo "${BASH_REMATCH[1]} ${arch:-x86}"
  fi
}
declare -A current=() older=()
problems=0
scan() { # folder, the name of the array to fill, "arch" or "release" (what may not repeat)
  local dir=$1 kind=$3 zip name found version arch key
  local -n into=$2
  for zip in "$dir"/*.zip; do
    [ -f "$zip" ] || continue
    name=$(basename "$zip")
    found=$(release_of "$name")
    if [ -z "$found" ]; then
      echo "real editor: $name in $dir is not named as an editor's zip; left out"
      continue
    fi
    read -r version arch <<<"$found"
    [[ " ${wanted[*]} " == *" $arch "* ]] || continue
    key=$arch
    [ "$kind" = release ] && key="$version $arch"
    if [ -n "${into[$key]:-}" ]; then
      echo "real editor: two zips for $key in $dir: $(basename "${into[$key]}") and $name; keep one"
      problems=1
      continue
    fi
    into[$key]=$zip
  done
}
scan "$folder" current arch
[ ! -d "$folder/older" ] || scan "$folder/older" older release
for arch in "${wanted[@]}"; do
  [ -n "${current[$arch]:-}" ] || { echo "real editor: no $arch zip in $folder"; problems=1; }
done
[ $problems = 0 ] || exit 1

# How many checks each release is meant to pass and to skip: the tables of seconds run in
# the current release on x86 and x64 only, 7.9.5 has no dark mode to switch, and the README's
# menu paths are the current release's. A check added, or made to skip somewhere, changes them.
declare -A meant=(
  ["8.9.7 x86"]="21 0" ["8.9.7 x64"]="21 0" ["8.9.7 arm64"]="19 2"
  ["8.6.9 x86"]="16 2" ["8.6.9 x64"]="16 2"
  ["8.4.9 x86"]="16 2" ["8.4.9 x64"]="16 2"
  ["7.9.5 x86"]="15 3" ["7.9.5 x64"]="15 3"
)
only=${QUORVEL_REAL_EDITOR_ONLY:-}
narrowing=()
[ -z "$only" ] || narrowing=(--narrowed "--gtest_filter=$only")

out=$top/build/real-editor
rm -rf "$out" && mkdir -p "$out"
win() { echo "Z:$1" | tr / '\\'; }  # the path as Wine sees it
unpacked() { # zip, folder: a fresh copy of the editor with the built plugin
  mkdir -p "$2/plugins/Quorvel" && unzip -q "$1" -d "$2" && cp "$3/plugins/Quorvel/Quorvel.dll" "$2/plugins/Quorvel/"
}
version_of() { release_of "$(basename "$1")" | cut -d' ' -f1; }
tests() { # arch, lane, test arguments...
  local arch=$1 lane=$2 runner=tools/wine/run.sh
  shift 2
  [ "$arch" = arm64 ] && runner=tools/wine/run-arm64.sh
  # Wine would make a missing prefix afresh, without the project's settings.
  [ -d "$top/build/wine-prefix-$lane" ] || { echo "real editor: no Wine prefix build/wine-prefix-$lane: run tools/setup.sh"; return 1; }
  QUORVEL_WINE_LANE=$lane QUORVEL_WINE_ARCH=$arch tools/wine/session.sh "$runner" "$top/build/$arch/real_editor_tests.exe" "$@" \
    ${narrowing[@]+"${narrowing[@]}"} ${QUORVEL_REAL_EDITOR_ARGS:-}
}
run_current() { # arch
  local arch=$1 dir=$out/$1 zip=${current[$1]}
  for copy in light dark; do unpacked "$zip" "$dir/$copy" "$top/build/$arch" || return 1; done
  tests "$arch" "real-$arch" --light="$(win "$dir/light")" --dark="$(win "$dir/dark")" --arch="$arch" \
    --release="$(version_of "$zip")" --readme="$(win "$top/README.md")"
}
run_older() { # arch, then its zips
  local arch=$1 zip dir status=0
  shift
  for zip in "$@"; do
    dir=$out/$arch-$(version_of "$zip")
    unpacked "$zip" "$dir" "$top/build/$arch" || { status=1; continue; }
    tests "$arch" "real-$arch-older" --dark="$(win "$dir")" --arch="$arch" --release="$(version_of "$zip")" || status=1
  done
  return $status
}

lanes=() pids=()
for arch in "${wanted[@]}"; do
  run_current "$arch" >"$out/$arch.log" 2>&1 </dev/null &
  pids+=($!) lanes+=("$arch")
  mapfile -t theirs < <(for key in "${!older[@]}"; do [ "${key#* }" = "$arch" ] && echo "${older[$key]}"; done | sort -V)
  if [ ${#theirs[@]} -gt 0 ]; then
    run_older "$arch" "${theirs[@]}" >"$out/$arch-older.log" 2>&1 </dev/null &
    pids+=($!) lanes+=("$arch-older")
  fi
done
declare -A exit_of=()
for k in "${!pids[@]}"; do
  wait "${pids[$k]}"
  exit_of[${lanes[$k]}]=$?
done

status=0
for lane in "${lanes[@]}"; do
  echo "== real editor, lane $lane"
  cat "$out/$lane.log"
done
# What each lane was to run, and what it says it ran.
expected() { # lane: "VERSION ARCH" for each release it runs
  local lane=$1 key
  if [ "${lane%-older}" = "$lane" ]; then
    echo "$(version_of "${current[$lane]}") $lane"
  else
    for key in "${!older[@]}"; do [ "${key#* }" = "${lane%-older}" ] && echo "$key"; done | sort -V
  fi
}
for lane in "${lanes[@]}"; do
  [ "${exit_of[$lane]}" = 0 ] || { echo "real editor, lane $lane: its tests exited with ${exit_of[$lane]}"; status=1; }
  while read -r version arch; do
    line=$(tr -d "\r" <"$out/$lane.log" \
      | grep -E "^real editor $version $arch: [0-9]+ passed, [0-9]+ skipped, [0-9]+ failed( \(narrowed\))?$" | tail -1)
    if [ -z "$line" ]; then
      echo "real editor $version $arch: did not run to its end (see above)"
      status=1
      continue
    fi
    echo "$line"
    read -r passed skipped failed < <(sed -E 's/.*: ([0-9]+) passed, ([0-9]+) skipped, ([0-9]+) failed.*/\1 \2 \3/' <<<"$line")
    [ "$failed" = 0 ] || status=1
    if [ -n "$only" ]; then
      [ "$passed" -gt 0 ] || { echo "real editor $version $arch: no test ran"; status=1; }
    elif [ -z "${meant["$version $arch"]:-}" ]; then
      echo "real editor $version $arch: tools/real-editor.sh counts no checks for this release; add its line"
      status=1
    elif [ "$passed $skipped" != "${meant["$version $arch"]}" ]; then
      read -r want_passed want_skipped <<<"${meant["$version $arch"]}"
      echo "real editor $version $arch: $passed passed and $skipped skipped, where $want_passed and $want_skipped are meant"
      status=1
    fi
  done < <(expected "$lane")
done
exit $status
