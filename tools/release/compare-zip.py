#!/usr/bin/python3
"""compare-zip.py PUBLISHED DIST LABEL SHOWN

Says in one line whether the zip PUBLISHED (named SHOWN, as the reader gave it) is byte for
byte the zip DIST holds for it, LABEL's build: the one of the same name, or, for a zip
renamed on download, the one of its DLL's architecture. If not, where it differs: only the
zip around the same files; entries the release does not hold, or twins that Windows
unpacks over each other; the notices; or the DLL from its first differing offset, named by
PE field or section. Exits 0 when identical, 1 otherwise.
"""
import glob
import hashlib
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import inputs  # noqa: E402
import pe  # noqa: E402
import zipform  # noqa: E402
from package import FOLDER, NOTICES  # noqa: E402

DLL = FOLDER + ".dll"


class Unreadable(Exception):
    pass


def entries_of(data):
    """The zip's entries in order, as (name, bytes), each and all together under a cap."""
    try:
        return [(info.filename, body) for info, body in inputs.zip_entries(data)]
    except inputs.Refused as e:
        raise Unreadable(str(e)) from e


def dlls_in(entries):
    """The entries that Windows unpacks to Quorvel.dll: the same name in any case."""
    return [(name, data) for name, data in entries if name.lower() == DLL.lower()]


def built_for(published_entries, shown, dist):
    """The zip of DIST the published one is to be compared with, or None, and why."""
    same_name = os.path.join(dist, os.path.basename(shown))
    if os.path.isfile(same_name):
        return same_name, None
    dlls = dlls_in(published_entries)
    if len(dlls) != 1:
        return None, "its name is not a built zip's, and it holds %d entries named %s" % (len(dlls), DLL)
    try:
        arch = pe.machine(pe.load(dlls[0][1]))
    except pe.PeError as e:
        return None, "its name is not a built zip's, and its %s cannot be read: %s" % (DLL, e)
    found = glob.glob(os.path.join(dist, "%s-*-%s.zip" % (FOLDER, glob.escape(arch))))
    if len(found) != 1:
        return None, "this commit builds no zip for its DLL's architecture (%s)" % arch
    return found[0], None


def verdict(published, dist, label, shown):
    head = "%s: DIFFERS from the build of %s: " % (shown, label)
    try:
        theirs = inputs.read_regular(published)
    except inputs.Refused as e:
        return False, head + "it cannot be read (%s)" % e
    try:
        their_entries = entries_of(theirs)
    except Unreadable as e:
        # The reason is a whole clause already ("it cannot be read as a zip: ...").
        reason = str(e)
        return False, head + (reason if reason.startswith("it ") else "as a zip, %s" % reason)
    built, why = built_for(their_entries, shown, dist)
    if built is None:
        return False, "%s: %s" % (shown, why)
    with open(built, "rb") as f:
        ours = f.read()
    against = "" if os.path.basename(built) == os.path.basename(shown) else " (as %s)" % os.path.basename(built)
    if theirs == ours:
        return True, "%s: identical to the build of %s%s (SHA-256 %s)" % (
            shown, label, against, hashlib.sha256(ours).hexdigest())
    head = "%s: DIFFERS from the build of %s%s: " % (shown, label, against)
    our_entries = dict(entries_of(ours))
    dlls = dlls_in(their_entries)
    if not dlls:
        return False, head + "it holds no %s" % DLL
    if len(dlls) > 1:
        twins = ", ".join(name for name, _ in dlls)
        return False, head + "it holds %d entries that Windows unpacks as one %s: %s" % (len(dlls), DLL, twins)
    beyond = [name for name, _ in their_entries if name not in our_entries and name.lower() != DLL.lower()]
    if beyond:
        return False, head + "it holds entries the release does not: %s" % ", ".join(beyond)
    their_dll, our_dll = dlls[0][1], our_entries[DLL]
    if their_dll == our_dll:
        theirs_by_name = dict(their_entries)
        others = [n for n in (*NOTICES, *our_entries) if n != DLL and theirs_by_name.get(n) != our_entries.get(n)]
        if others:
            return False, head + "it holds a byte-identical %s, but not the build's %s" % (
                DLL, ", ".join(sorted(set(others))))
        updater = zipform.as_updater_reads(theirs)
        if updater != their_entries:
            seen = ", ".join("%s (%d bytes)" % (n, len(b)) for n, b in updater or []) or "no entries"
            return False, head + ("Python's zipfile reads a byte-identical %s and notices in it, but the editor's "
                                  "updater would unpack other files: %s" % (DLL, seen))
        return False, head + "the zip differs from byte %d on, but holds a byte-identical %s and notices" % (
            zipform.first_difference(theirs, ours), DLL)
    at = zipform.first_difference(their_dll, our_dll)
    if at >= min(len(their_dll), len(our_dll)):
        where = "one is %d bytes long, the other %d" % (len(their_dll), len(our_dll))
    else:
        try:
            where = pe.locate(pe.load(our_dll), at)
        except pe.PeError:
            where = "the build's own DLL cannot be read"
    return False, head + "%s differs first at offset 0x%x (%s)" % (DLL, at, where)


def main(argv):
    if len(argv) != 5:
        sys.stderr.write(__doc__)
        return 2
    same, line = verdict(argv[1], argv[2], argv[3], argv[4])
    print(line)
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
