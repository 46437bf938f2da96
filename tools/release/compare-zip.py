#!/usr/bin/python3
"""compare-zip.py PUBLISHED BUILT LABEL

Says in one line whether the zip PUBLISHED is byte for byte BUILT, LABEL's build, and if
not, where it differs: the zip alone around a byte-identical DLL and notices, the notices,
or the DLL from its first differing offset, named by PE field or section. Exits 0 when
identical, 1 otherwise.
"""
import hashlib
import io
import os
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pe  # noqa: E402

DLL = "Quorvel.dll"


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return i
    return min(len(a), len(b))


def entries_of(data):
    """The zip's entries by name, or None when it cannot be read."""
    try:
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            return {name: z.read(name) for name in z.namelist()}
    except (zipfile.BadZipFile, zipfile.LargeZipFile, ValueError, RuntimeError):
        return None


def verdict(published, built, label):
    name = os.path.basename(published)
    with open(published, "rb") as f:
        theirs = f.read()
    with open(built, "rb") as f:
        ours = f.read()
    if theirs == ours:
        return True, "%s: identical to the build of %s (SHA-256 %s)" % (name, label, hashlib.sha256(ours).hexdigest())
    head = "%s: DIFFERS from the build of %s: " % (name, label)
    their_entries, our_entries = entries_of(theirs) or {}, entries_of(ours) or {}
    their_dll, our_dll = their_entries.get(DLL), our_entries.get(DLL)
    if their_dll is None:
        return False, head + "it is not a zip holding %s at its root" % DLL
    if their_dll == our_dll:
        others = sorted(n for n in set(their_entries) | set(our_entries)
                        if n != DLL and their_entries.get(n) != our_entries.get(n))
        if others:
            return False, head + "it holds a byte-identical %s, but not the build's %s" % (DLL, ", ".join(others))
        return False, head + "the zip differs from byte %d on, but holds a byte-identical %s" % (
            first_difference(theirs, ours), DLL)
    at = first_difference(their_dll, our_dll)
    if at >= min(len(their_dll), len(our_dll)):
        where = "one is %d bytes long, the other %d" % (len(their_dll), len(our_dll))
    else:
        try:
            where = pe.locate(pe.load(our_dll), at)
        except pe.PeError:
            where = "the build's own DLL cannot be read"
    return False, head + "%s differs first at offset 0x%x (%s)" % (DLL, at, where)


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    same, line = verdict(argv[1], argv[2], argv[3])
    print(line)
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
