#!/usr/bin/env bash
# verify-release.sh [RECORD] ZIP...: says whether each published ZIP is one that releases.json
# records, and whether it is byte for byte the one this checkout builds. Check out the release's
# commit (or any later one that builds the same DLLs) first; run as root on Debian 12 (it
# runs set-up, which installs packages system-wide). RECORD is the release's build record,
# Quorvel-VERSION.buildinfo, by default the one beside the first ZIP: this machine's tools
# are compared with it first.
# Every input is copied into a private folder before anything else, and only the copies are
# read. The build runs in a folder of its own, from a clean environment with the record's
# SOURCE_DATE_EPOCH, and is removed at the end: build/ is left as it is (set-up's cached
# downloads aside). It may be run from any folder, with any TMPDIR, on files of any name.
# Exits 0 when every ZIP is identical, 1 when one differs, 2 on a wrong argument or an input
# it cannot take, 3 when the build ran and failed, 4 when set-up failed before it.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd -P)
py=/usr/bin/python3
usage() { echo "usage: verify-release.sh [Quorvel-VERSION.buildinfo] PUBLISHED-ZIP..." >&2; exit 2; }

record= zips=()
for arg in "$@"; do
  case $arg in
    *.buildinfo) [ -z "$record" ] || usage; record=$arg ;;
    *) zips+=("$arg") ;;
  esac
done
[ ${#zips[@]} -ge 1 ] || usage
if [ -z "$record" ]; then
  beside=("$(dirname -- "${zips[0]}")"/Quorvel-*.buildinfo)
  [ ${#beside[@]} = 1 ] && [ -f "${beside[0]}" ] && record=${beside[0]}
fi

# A relative TMPDIR is taken from the folder it was run in, before anything moves.
tmp=${TMPDIR:-/tmp}
[ "${tmp#/}" != "$tmp" ] || tmp=$PWD/$tmp
private=$(mktemp -d "$tmp/quorvel-verify.XXXXXX") || { echo "verify-release: no private folder in $tmp" >&2; exit 2; }
trap 'rm -rf "$private"' EXIT
copies=()
i=0
for f in "${zips[@]}" ${record:+"$record"}; do
  [ -f "$f" ] || { echo "verify-release: no file $f" >&2; exit 2; }
  i=$((i + 1))
  name=$(basename -- "$f")
  mkdir "$private/$i" && cp --dereference -- "$f" "$private/$i/$name" \
    || { echo "verify-release: $f cannot be copied" >&2; exit 2; }
  copies+=("$private/$i/$name")
done
[ -z "$record" ] || record_copy=${copies[-1]}

# As the build record names it; the label is its short form.
commit=$("$py" "$top/tools/release/buildinfo.py" commit) || exit 2
label=${commit:0:7}${commit:40}

# The release's time, from its record, read strictly; without one, package.sh takes the commit's.
epoch=
if [ -n "$record" ]; then
  epoch=$("$py" "$top/tools/release/buildinfo.py" epoch "$record_copy") \
    || { echo "verify-release: $record: ${epoch#the build record * cannot be taken: }" >&2; exit 2; }
fi

# The build, in a folder of its own and with nothing of the caller's environment.
work=$private/build
clean=(env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME="${HOME:-/root}"
  LANG=C.UTF-8 LC_ALL=C.UTF-8 TMPDIR="$private" ${epoch:+SOURCE_DATE_EPOCH=$epoch})
"${clean[@]}" bash "$top/tools/setup.sh" >"$private/setup.log" 2>&1 \
  || { echo "verify-release: set-up failed, so nothing was built" >&2; tail -n 20 "$private/setup.log" >&2; exit 4; }
# cmake --preset reads the presets of the folder it runs in: the checkout's.
built() (
  cd "$top" || exit 1
  pids=() status=0
  for preset in x86 x64 arm64; do
    { "${clean[@]}" cmake --preset "$preset" -B "$work/$preset" >"$private/configure-$preset.log" 2>&1 \
        && "${clean[@]}" cmake --build "$work/$preset" --target Quorvel >"$private/build-$preset.log" 2>&1; } &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || status=1; done
  [ $status = 0 ] && "${clean[@]}" bash "$top/tools/release/package.sh" "$work" "$private/dist" >"$private/package.log" 2>&1
)
built || { echo "verify-release: the build failed" >&2; tail -n 20 "$private"/*.log >&2 2>/dev/null; exit 3; }

# This machine's tools, and the build's runtime libraries, against the record's.
tools_differ=0 other_commit=
if [ -z "$record" ]; then
  echo "build record: none given, none beside ${zips[0]}: this machine's tools cannot be compared with the release's"
  tools_differ=1
else
  differences=$("$py" "$top/tools/release/buildinfo.py" compare "$record_copy" "$commit" "$work")
  case $? in
    0) echo "build record: this machine builds with the release's tools ($record)" ;;
    1) other_commit=$(sed -n 's/^commit: //p' <<<"$differences")
       tools=$(grep -v '^commit: ' <<<"$differences")
       [ -z "$other_commit" ] || echo "build record: $other_commit ($record)"
       if [ -n "$tools" ]; then
         # Information, in one line: other tools may make other bytes of the same source.
         echo "build record: this machine's tools are not the release's ($record): $(sed 's/^tools: //' <<<"$tools" | paste -sd ';' | sed 's/;/; /g')"
         tools_differ=1
       fi ;;
    *) echo "build record: $differences"; tools_differ=1 ;;
  esac
fi

status=0
for n in "${!zips[@]}"; do
  # Against the record of every release in the tree, by the zip's own SHA-256.
  found=$("$py" "$top/tools/release/record.py" find "${copies[$n]}") || status=1
  echo "${zips[$n]}: $found"
  "$py" "$top/tools/release/compare-zip.py" "${copies[$n]}" "$private/dist" "$label" "${zips[$n]}" && continue
  status=1
  if [ -n "$other_commit" ]; then
    echo "  but the release was not built from this checkout's commit (see the build record above): check out its commit first"
  elif [ $tools_differ = 1 ]; then
    echo "  but this machine's tools are not known to be the release's (see the build record above), and they alone can change the bytes: this does not show that the source differs"
  fi
done
exit $status
