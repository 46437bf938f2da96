#!/usr/bin/env bash
# verify_release_test.sh: tools/verify-release.sh as a reader runs it, on copies of dist/'s
# zips: files it is given stay as they were, a build is never compared with itself, and
# each kind of difference is named. Needs dist/ from tools/release/package.sh.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd -P)
cd "$top"
py=/usr/bin/python3
version=$(sed -n 's/^project(Quorvel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
zip=dist/Quorvel-$version-x64.zip
record=dist/Quorvel-$version.buildinfo
[ -n "$version" ] || { echo "FAIL: no version in CMakeLists.txt's project()"; exit 1; }
[ -f "$zip" ] && [ -f "$record" ] || { echo "FAIL: no $zip or $record: run tools/release/package.sh first"; exit 1; }
fails=0
expect() { # what, command output, text it must hold
  if grep -qF -- "$3" <<<"$2"; then echo "ok: $1"; else echo "FAIL: $1: no '$3' in:"; echo "$2"; fails=$((fails + 1)); fi
}
expect_rc() { # what, got, want
  if [ "$2" = "$3" ]; then echo "ok: $1 exits $3"; else echo "FAIL: $1 exits $2, want $3"; fails=$((fails + 1)); fi
}

# Downloads as a reader keeps them, in dist/ beside the build's own files.
downloads=$top/dist/downloads
rm -rf "$downloads" && mkdir -p "$downloads"/{same,rezipped,notice,header,code,twins,shadowed,renamed,other,odd}
cp "$zip" "$downloads/same/"
sed 's/$/\r/' "$record" >"$downloads/same/$(basename "$record")"  # saved with CRLF line ends
cp "$zip" "$downloads/odd/--help"                         # downloads named as options
cp "$zip" "$downloads/odd/-Quorvel-$version-x64.zip"
cp "$zip" "$downloads/renamed/Quorvel-$version-x64 (1).zip"  # a second download, as a browser names it
cp "$zip" "$downloads/other/"                             # the same name in another folder
"$py" - "$zip" "$downloads" "$(basename "$zip")" <<'EOF'
import sys, zipfile
src, out, name = sys.argv[1], sys.argv[2], sys.argv[3]
with zipfile.ZipFile(src) as z:
    infos = z.infolist()
    files = {i.filename: z.read(i) for i in infos}
info = infos[0]
dll = bytearray(files[info.filename])
def write(path, data, date_time=info.date_time, notices=None, extra=()):
    """The release's zip with its DLL replaced, its other entries (the notices) as given,
    and extra entries after them."""
    with zipfile.ZipFile(path, "w") as z:
        z.writestr(zipfile.ZipInfo(info.filename, date_time=date_time), bytes(data), zipfile.ZIP_DEFLATED)
        for i in infos[1:]:
            body = files[i.filename] if notices is None else notices.get(i.filename, files[i.filename])
            z.writestr(zipfile.ZipInfo(i.filename, date_time=date_time), body, zipfile.ZIP_DEFLATED)
        for extra_name, body in extra:
            z.writestr(zipfile.ZipInfo(extra_name, date_time=date_time), bytes(body), zipfile.ZIP_DEFLATED)
write(out + "/rezipped/" + name, dll, (2001, 2, 3, 4, 5, 6))  # the same files, zipped otherwise
write(out + "/notice/" + name, dll, notices={"LICENSE": b"another license\n"})
e_lfanew = int.from_bytes(dll[0x3C:0x40], "little")
stamp = e_lfanew + 8  # the COFF header's TimeDateStamp
header = bytearray(dll); header[stamp] ^= 1
write(out + "/header/" + name, header)
import pefile
text = next(s for s in pefile.PE(data=bytes(dll)).sections if s.Name.rstrip(b"\0") == b".text")
code = bytearray(dll); code[text.PointerToRawData + 0x10] ^= 0xFF
write(out + "/code/" + name, code)
# The genuine DLL, then a changed one that Windows unpacks over it; and a changed DLL that
# a genuine one of the same name follows.
write(out + "/twins/" + name, dll, extra=[("QUORVEL.DLL", code)])
write(out + "/shadowed/" + name, code, extra=[("Quorvel.dll", dll)])
EOF
# A changed zip where this check used to build, reached through a link to build/.
mkdir -p build/verify-release/dist
cp "$downloads/header/Quorvel-$version-x64.zip" build/verify-release/dist/
ln -sfn "$top/build/verify-release/dist" "$downloads/via-build"
before=$(cd dist && find . -type f | sort | xargs -d '\n' sha256sum)
held=$(sha256sum <build/verify-release/dist/Quorvel-$version-x64.zip)

# The caller's compiler flags and time are not the build's; and it runs from another folder,
# with a relative TMPDIR holding spaces.
mkdir -p "$downloads/odd/tmp with spaces"
out=$(cd "$downloads/odd" && CXXFLAGS=-fno-omit-frame-pointer LDFLAGS=-Wl,--gc-sections SOURCE_DATE_EPOCH=1000000000 \
  TMPDIR="tmp with spaces" bash "$top/tools/verify-release.sh" "$downloads"/same/Quorvel-$version-x64.zip \
  "$downloads"/rezipped/Quorvel-$version-x64.zip \
  "$downloads"/notice/Quorvel-$version-x64.zip "$downloads"/header/Quorvel-$version-x64.zip \
  "$downloads"/code/Quorvel-$version-x64.zip "$downloads"/twins/Quorvel-$version-x64.zip \
  "$downloads"/shadowed/Quorvel-$version-x64.zip "$downloads/renamed/Quorvel-$version-x64 (1).zip" \
  "$downloads"/other/Quorvel-$version-x64.zip "$downloads"/via-build/Quorvel-$version-x64.zip \
  --help "-Quorvel-$version-x64.zip" 2>&1)
expect_rc "a changed zip among them" $? 1
expect "the build record beside the first zip is read, saved with CRLF" "$out" "build record: this machine builds with the release's tools"
expect "a download named --help" "$out" "--help: identical to the build of"
expect "a download named with a leading dash" "$out" "-Quorvel-$version-x64.zip: identical to the build of"
[ -z "$(ls -A "$downloads/odd/tmp with spaces")" ] && echo "ok: the relative TMPDIR is left empty" \
  || { echo "FAIL: the private folder was left in the relative TMPDIR"; fails=$((fails + 1)); }
commit=$("$py" tools/release/buildinfo.py commit)
short=${commit:0:7}${commit:40}  # as verify-release labels the build
expect "the release itself, whatever the caller's flags and time" "$out" \
  "$downloads/same/Quorvel-$version-x64.zip: identical to the build of $short"
# Each download against the record of every release, by its own bytes.
expect "a changed zip is no release the record holds" "$out" \
  "$downloads/header/Quorvel-$version-x64.zip: it is no zip releases.json records"
if [ -n "$("$py" tools/release/record.py epoch "$version")" ]; then
  expect "the release itself is the record's" "$out" \
    "$downloads/same/Quorvel-$version-x64.zip: the x64 zip of $version, as releases.json records it"
else
  expect "a version not recorded yet is not vouched for by the record" "$out" \
    "$downloads/same/Quorvel-$version-x64.zip: it is no zip releases.json records"
fi
# Of a zip that is not the release, only that it differs and where it first departs.
expect "the same files zipped otherwise" "$out" \
  "$downloads/rezipped/Quorvel-$version-x64.zip: DIFFERS from the build of $short: it departs from the build's zip at byte"
expect "a changed notice beside the same DLL" "$out" \
  "$downloads/notice/Quorvel-$version-x64.zip: DIFFERS from the build of $short: it departs from the build's zip at byte"
expect "a changed header field" "$out" \
  "$downloads/header/Quorvel-$version-x64.zip: DIFFERS from the build of $short: it departs from the build's zip at byte 14, in the build's local header of entry 1 (Quorvel.dll), its CRC-32"
expect "changed code" "$out" \
  "$downloads/code/Quorvel-$version-x64.zip: DIFFERS from the build of $short: it departs from the build's zip at byte 14, in the build's local header of entry 1 (Quorvel.dll), its CRC-32"
expect "a changed DLL after the genuine one, under another case" "$out" \
  "$downloads/twins/Quorvel-$version-x64.zip: DIFFERS from the build of $short: it departs from the build's zip at byte"
expect "a genuine DLL after a changed one of the same name" "$out" \
  "$downloads/shadowed/Quorvel-$version-x64.zip: DIFFERS from the build of $short: it departs from the build's zip at byte 14"
[ -z "$(grep -E 'holds|unpack|byte-identical' <<<"$(grep DIFFERS <<<"$out")")" ] && echo "ok: no claim of what a differing zip holds" \
  || { echo "FAIL: a claim of what a differing zip holds in:"; grep DIFFERS <<<"$out"; fails=$((fails + 1)); }
expect "a renamed download, matched by its bytes" "$out" \
  "$downloads/renamed/Quorvel-$version-x64 (1).zip: identical to the build of $short (as Quorvel-$version-x64.zip)"
expect "each input by the path it was given" "$out" "$downloads/other/Quorvel-$version-x64.zip: identical"
expect "a changed zip behind a link to build/" "$out" "$downloads/via-build/Quorvel-$version-x64.zip: DIFFERS"
[ "$(grep -c DIFFERS <<<"$out")" = 7 ] && echo "ok: seven differ" || { echo "FAIL: not seven DIFFERS in:"; echo "$out"; fails=$((fails + 1)); }
after=$(cd dist && find . -type f | sort | xargs -d '\n' sha256sum)
if [ "$before" = "$after" ]; then echo "ok: dist/ and the zips given are as they were"; else
  echo "FAIL: dist/ changed:"; diff <(echo "$before") <(echo "$after"); fails=$((fails + 1)); fi
[ "$(sha256sum <build/verify-release/dist/Quorvel-$version-x64.zip)" = "$held" ] && echo "ok: the zip in build/ keeps its bytes" \
  || { echo "FAIL: the zip in build/ changed"; fails=$((fails + 1)); }

# Another machine's tools: the record says so, and a difference is not laid on the source.
sed 's/^Zlib-Runtime: .*/Zlib-Runtime: 1.3.1/' "$record" >"$downloads/header/Quorvel-$version.buildinfo"
out=$(bash tools/verify-release.sh "$downloads"/header/Quorvel-$version-x64.zip 2>&1)
expect_rc "a changed zip built with other tools" $? 1
expect "the other tools are named" "$out" "the release had Zlib-Runtime: 1.3.1"
# In one line, as information, the difference of tools beside the verdict of the zip.
[ "$(grep -c "^build record: this machine's tools are not the release's" <<<"$out")" = 1 ] \
  && [ "$(grep -c 'Zlib-Runtime' <<<"$out")" = 1 ] && echo "ok: the tools' difference in one line" \
  || { echo "FAIL: the tools' difference is not one line in:"; echo "$out"; fails=$((fails + 1)); }
expect "the difference is not laid on the source" "$out" "this does not show that the source differs"

# A record of another commit, with the same tools: that is what is said, not the tools.
sed 's/^Commit: .*/Commit: 0123456789abcdef0123456789abcdef01234567/' "$record" >"$downloads/code/Quorvel-$version.buildinfo"
out=$(bash tools/verify-release.sh "$downloads"/code/Quorvel-$version-x64.zip 2>&1)
expect_rc "a changed zip of another commit" $? 1
expect "the commit is named" "$out" "the release was built from 0123456789abcdef0123456789abcdef01234567"
expect "and the reader told to check it out" "$out" "was not built from this checkout's commit"
if grep -qF "they alone can change the bytes" <<<"$out"; then
  echo "FAIL: the tools are blamed for another commit:"; echo "$out"; fails=$((fails + 1))
else echo "ok: the tools are not blamed for another commit"; fi

out=$(bash tools/verify-release.sh "$downloads/missing.zip" 2>&1)
expect_rc "a missing file" $? 2

# Records that cannot be taken are refused by name before anything is built: the epoch
# twice (the second would be run as a command), past 2107, or not a number.
for case in "twice:Source-Date-Epoch: 1000000000\nSource-Date-Epoch: 1000000001" \
  "2108:Source-Date-Epoch: 4354819200" "text:Source-Date-Epoch: soon"; do
  name=${case%%:*}
  mkdir -p "$downloads/record-$name"
  cp "$zip" "$downloads/record-$name/"
  { grep -v '^Source-Date-Epoch:' "$record"; printf '%b\n' "${case#*:}"; } >"$downloads/record-$name/Quorvel-$version.buildinfo"
  began=$SECONDS
  out=$(bash tools/verify-release.sh "$downloads/record-$name/$(basename "$zip")" 2>&1)
  expect_rc "a record whose epoch is $name" $? 2
  expect "the epoch field named ($name)" "$out" "Source-Date-Epoch"
  [ $((SECONDS - began)) -lt 5 ] && echo "ok: refused at once ($name)" || { echo "FAIL: $name took $((SECONDS - began)) s"; fails=$((fails + 1)); }
done

rm -rf "$downloads" build/verify-release
echo "$fails failed"
[ $fails = 0 ]
