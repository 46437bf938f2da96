#!/usr/bin/env bash
# verify-release.sh [RECORD] ZIP...: says whether each published ZIP is byte for byte the one
# this checkout builds. Check out the release's commit first; run as root on Debian 12 (it
# runs set-up). RECORD is the release's build record, Quorvel-VERSION.buildinfo, by default
# the one beside the first ZIP: this machine's tools are compared with it first.
# It builds in build/ and packages into build/verify-release/dist; it writes nothing else,
# and refuses a file that lies inside build/. Exits 0 when every ZIP is identical, 1 when
# one differs, 2 on a wrong argument, 3 when the build fails.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd -P)
py=/usr/bin/python3
out=$top/build/verify-release
usage() { echo "usage: verify-release.sh [Quorvel-VERSION.buildinfo] PUBLISHED-ZIP..." >&2; exit 2; }

record= zips=()
for arg in "$@"; do
  case $arg in
    *.buildinfo) [ -z "$record" ] || usage; record=$arg ;;
    *) zips+=("$arg") ;;
  esac
done
[ ${#zips[@]} -ge 1 ] || usage
for f in "${zips[@]}" ${record:+"$record"}; do
  [ -f "$f" ] || { echo "verify-release: no file $f" >&2; exit 2; }
  case $(realpath "$f") in
    "$top/build"/*)
      echo "verify-release: $f lies inside build/, which this check writes; move it elsewhere (dist/ or a downloads folder will do)" >&2
      exit 2 ;;
  esac
done
if [ -z "$record" ]; then
  beside=("$(dirname "${zips[0]}")"/Quorvel-*.buildinfo)
  [ ${#beside[@]} = 1 ] && [ -f "${beside[0]}" ] && record=${beside[0]}
fi

# As the build record names it; the label is its short form.
commit=$("$py" "$top/tools/release/buildinfo.py" commit) || exit 2
label=${commit:0:7}${commit:40}

tools_differ=0
if [ -z "$record" ]; then
  echo "build record: none given, none beside ${zips[0]}: this machine's tools cannot be compared with the release's"
  tools_differ=1
else
  differences=$("$py" "$top/tools/release/buildinfo.py" compare "$record" "$commit")
  case $? in
    0) echo "build record: this machine builds with the release's tools ($record)" ;;
    1) echo "build record: this machine differs from the release's ($record):"
       sed 's/^/  /' <<<"$differences"
       tools_differ=1 ;;
    *) echo "build record: $differences"; tools_differ=1 ;;
  esac
fi

bash "$top/tools/setup.sh" >/dev/null \
  && bash "$top/tools/build.sh" x86:Quorvel x64:Quorvel arm64:Quorvel >/dev/null \
  && bash "$top/tools/release/package.sh" "$top/build" "$out/dist" >/dev/null \
  || { echo "verify-release: the build failed" >&2; exit 3; }

status=0
for zip in "${zips[@]}"; do
  name=$(basename "$zip")
  built=$out/dist/$name
  if [ ! -f "$built" ]; then
    echo "$name: this commit builds no such zip (its zips: $(cd "$out/dist" && ls ./*.zip | tr '\n' ' '))"
    status=1
    continue
  fi
  "$py" "$top/tools/release/compare-zip.py" "$zip" "$built" "$label" && continue
  status=1
  if [ $tools_differ = 1 ]; then
    echo "  but this machine's tools are not known to be the release's (see the build record above), and they alone can change the bytes: this does not show that the source differs"
  fi
done
exit $status
