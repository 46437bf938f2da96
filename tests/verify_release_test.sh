#!/usr/bin/env bash
# verify_release_test.sh: tools/verify-release.sh as a reader runs it, on copies of dist/'s
# zips: files it is given stay as they were, a build is never compared with itself, and
# each kind of difference is named. Needs dist/ from tools/release/package.sh.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd -P)
cd "$top"
py=/usr/bin/python3
zip=dist/Quorvel-1.0.0-x64.zip
record=dist/Quorvel-1.0.0.buildinfo
[ -f "$zip" ] && [ -f "$record" ] || { echo "FAIL: no $zip or $record: run tools/release/package.sh first"; exit 1; }
fails=0
expect() { # what, command output, text it must hold
  if grep -qF -- "$3" <<<"$2"; then echo "ok: $1"; else echo "FAIL: $1: no '$3' in:"; echo "$2"; fails=$((fails + 1)); fi
}
expect_rc() { # what, got, want
  if [ "$2" = "$3" ]; then echo "ok: $1 exits $3"; else echo "FAIL: $1 exits $2, want $3"; fails=$((fails + 1)); fi
}

# Downloads as a reader keeps them, in dist/ beside the build's own files.
downloads=dist/downloads
rm -rf "$downloads" && mkdir -p "$downloads"/{same,rezipped,notice,header,code}
cp "$zip" "$record" "$downloads/same/"
"$py" - "$zip" "$downloads" <<'EOF'
import sys, zipfile
src, out = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(src) as z:
    infos = z.infolist()
    files = {i.filename: z.read(i) for i in infos}
info = infos[0]
dll = bytearray(files[info.filename])
def write(path, data, date_time=info.date_time, notices=None):
    """The release's zip with its DLL replaced, its other entries (the notices) as given."""
    with zipfile.ZipFile(path, "w") as z:
        z.writestr(zipfile.ZipInfo(info.filename, date_time=date_time), bytes(data), zipfile.ZIP_DEFLATED)
        for i in infos[1:]:
            body = files[i.filename] if notices is None else notices.get(i.filename, files[i.filename])
            z.writestr(zipfile.ZipInfo(i.filename, date_time=date_time), body, zipfile.ZIP_DEFLATED)
write(out + "/rezipped/Quorvel-1.0.0-x64.zip", dll, (2001, 2, 3, 4, 5, 6))  # the same files, zipped otherwise
write(out + "/notice/Quorvel-1.0.0-x64.zip", dll, notices={"LICENSE": b"another license\n"})
e_lfanew = int.from_bytes(dll[0x3C:0x40], "little")
stamp = e_lfanew + 8  # the COFF header's TimeDateStamp
header = bytearray(dll); header[stamp] ^= 1
write(out + "/header/Quorvel-1.0.0-x64.zip", header)
import pefile
text = next(s for s in pefile.PE(data=bytes(dll)).sections if s.Name.rstrip(b"\0") == b".text")
code = bytearray(dll); code[text.PointerToRawData + 0x10] ^= 0xFF
write(out + "/code/Quorvel-1.0.0-x64.zip", code)
EOF
before=$(cd dist && find . -type f | sort | xargs sha256sum)

out=$(bash tools/verify-release.sh "$downloads"/same/Quorvel-1.0.0-x64.zip "$downloads"/rezipped/Quorvel-1.0.0-x64.zip \
  "$downloads"/notice/Quorvel-1.0.0-x64.zip "$downloads"/header/Quorvel-1.0.0-x64.zip \
  "$downloads"/code/Quorvel-1.0.0-x64.zip 2>&1)
expect_rc "a changed zip among them" $? 1
expect "the build record beside the first zip is read" "$out" "build record: this machine builds with the release's tools"
expect "the release itself" "$out" "Quorvel-1.0.0-x64.zip: identical to the build of $(git rev-parse --short HEAD)"
expect "the same DLL zipped otherwise" "$out" "but holds a byte-identical Quorvel.dll"
expect "a changed notice beside the same DLL" "$out" "holds a byte-identical Quorvel.dll, but not the build's LICENSE"
expect "a changed header field" "$out" "(IMAGE_FILE_HEADER.TimeDateStamp)"
expect "changed code" "$out" "(section .text)"
[ "$(grep -c DIFFERS <<<"$out")" = 4 ] && echo "ok: four differ" || { echo "FAIL: not four DIFFERS in:"; echo "$out"; fails=$((fails + 1)); }
after=$(cd dist && find . -type f | sort | xargs sha256sum)
if [ "$before" = "$after" ]; then echo "ok: dist/ and the zips given are as they were"; else
  echo "FAIL: dist/ changed:"; diff <(echo "$before") <(echo "$after"); fails=$((fails + 1)); fi

# Another machine's tools: the record says so, and a difference is not laid on the source.
sed 's/^Zlib-Runtime: .*/Zlib-Runtime: 1.3.1/' "$record" >"$downloads/header/Quorvel-1.0.0.buildinfo"
out=$(bash tools/verify-release.sh "$downloads"/header/Quorvel-1.0.0-x64.zip 2>&1)
expect_rc "a changed zip built with other tools" $? 1
expect "the other tools are named" "$out" "the release had Zlib-Runtime: 1.3.1"
expect "the difference is not laid on the source" "$out" "this does not show that the source differs"

# Files inside the tree the check writes are refused before anything is built.
mkdir -p build/verify-release
cp "$zip" build/verify-release/Quorvel-1.0.0-x64.zip
held=$(sha256sum <build/verify-release/Quorvel-1.0.0-x64.zip)
out=$(bash tools/verify-release.sh build/verify-release/Quorvel-1.0.0-x64.zip 2>&1)
expect_rc "a zip inside build/" $? 2
expect "it says why" "$out" "lies inside build/, which this check writes"
[ "$(sha256sum <build/verify-release/Quorvel-1.0.0-x64.zip)" = "$held" ] && echo "ok: the refused zip is untouched" \
  || { echo "FAIL: the refused zip changed"; fails=$((fails + 1)); }
ln -sf "$top/build/verify-release/Quorvel-1.0.0-x64.zip" "$downloads/link.zip"
out=$(bash tools/verify-release.sh "$downloads/link.zip" 2>&1)
expect_rc "a link into build/" $? 2
out=$(bash tools/verify-release.sh "$downloads/missing.zip" 2>&1)
expect_rc "a missing file" $? 2

rm -rf "$downloads" build/verify-release/Quorvel-1.0.0-x64.zip
echo "$fails failed"
[ $fails = 0 ]
