#!/usr/bin/env bash
# check-dll.sh DLL ARCH VERSION: the DLL is Quorvel.dll, a PE for ARCH (i686, x86_64 or
# aarch64), imports and delay-loads only Windows' own DLLs, exports exactly the six plugin
# functions, none of them forwarded, has VERSION (up to four numbers, padded to four) as its
# FILEVERSION, a correct header CheckSum, carries no time stamp and no test hook, and is
# what Windows' loader takes (pe.py loader, which check-release.py holds it to as well).
# llvm-readobj reads all three kinds, ARM64 included.
set -u
[ $# = 3 ] || { echo "usage: check-dll.sh DLL ARCH VERSION"; exit 2; }
dll=$1 arch=$2 version=$3
here=$(cd "$(dirname "$0")" && pwd)
case $arch in
  i686) machine=IMAGE_FILE_MACHINE_I386 ;;
  x86_64) machine=IMAGE_FILE_MACHINE_AMD64 ;;
  aarch64) machine=IMAGE_FILE_MACHINE_ARM64 ;;
  *) echo "unknown arch $arch"; exit 2 ;;
esac
dump=$(llvm-readobj-14 --file-headers --coff-imports --coff-exports "$dll") || { echo "FAIL: not a PE file"; exit 1; }
fail=0
if grep -q "Machine: $machine " <<<"$dump"; then echo "ok: $machine"; else echo "FAIL: not $machine"; fail=1; fi
system='^(KERNEL32|USER32|GDI32|COMCTL32|SHELL32|ADVAPI32|msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]+)\.dll$'
while read -r name; do
  if grep -Eiq "$system" <<<"$name"; then echo "ok: imports $name"; else echo "FAIL: imports $name"; fail=1; fi
done < <(awk '/^Import \{/ {on=1; next} on && /^  Name: / {print $2; on=0}' <<<"$dump")
if [ "$(basename "$dll")" = Quorvel.dll ]; then echo "ok: named Quorvel.dll"; else echo "FAIL: named $(basename "$dll"), not Quorvel.dll"; fail=1; fi
loader=$(/usr/bin/python3 "$here/pe.py" loader "$dll") || fail=1
echo "$loader"
exports=$(awk '/^Export \{/ {on=1; next} on && /^  Name: / {print $2} /^\}/ {on=0}' <<<"$dump" | sort | tr '\n' ' ')
expected='beNotified getFuncsArray getName isUnicode messageProc setInfo '
if [ "$exports" = "$expected" ]; then echo "ok: exports $exports"; else echo "FAIL: exports '$exports', want '$expected'"; fail=1; fi
want=$version
while [ "$(tr -cd . <<<"$want" | wc -c)" -lt 3 ]; do want=$want.0; done
fields=$(/usr/bin/python3 "$here/pe.py" show "$dll") || { echo "FAIL: its PE fields cannot be read"; exit 1; }
got=$(sed -n 's/^FILEVERSION: //p' <<<"$fields")
if [ "$got" = "$want" ]; then echo "ok: version $got"; else echo "FAIL: FILEVERSION $got, want $want"; fail=1; fi
# The header's CheckSum is the file's, as Windows computes it.
sum=$(sed -n 's/^CheckSum: //p' <<<"$fields")
if [[ $sum =~ ^(0x[0-9a-f]+)\ \(computed\ (0x[0-9a-f]+)\)$ ]] && [ "${BASH_REMATCH[1]}" = "${BASH_REMATCH[2]}" ]; then
  echo "ok: CheckSum ${BASH_REMATCH[1]}"
else
  echo "FAIL: CheckSum $sum"; fail=1
fi
# No field may hold the build's time.
stamped=$(grep -E 'TimeDateStamp: [1-9]' <<<"$fields")
if [ -z "$stamped" ]; then echo "ok: no time stamps"; else echo "FAIL: time stamps: $(tr '\n' ';' <<<"$stamped")"; fail=1; fi
# The allocation fault hook of the test builds: its text, and its control functions.
if grep -aq -e 'quorvel-allocation-fault-hook' -e 'quorvelFailAllocation' "$dll"; then
  echo "FAIL: carries the allocation fault hook of the test builds"; fail=1
else
  echo "ok: no allocation fault hook"
fi
[ $fail = 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit $fail
