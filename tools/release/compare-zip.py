#!/usr/bin/python3
"""compare-zip.py PUBLISHED DIST LABEL SHOWN

Says in one line whether the zip PUBLISHED (named SHOWN, as the reader gave it) is byte for
byte a zip DIST holds, LABEL's build: the one of the same name, or, for a zip renamed on
download, any of them. If not, it says only that it differs and where it first departs from
the build's zip of the same name: the byte, and the part of the build's zip that holds it
(a header's field, or an entry's packed data). What a zip that is not the release holds, or
what a reader of zips would unpack from it, it does not say: nothing here reads that as the
editor's updater does. Exits 0 when identical, 1 otherwise.
"""
import glob
import hashlib
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import inputs  # noqa: E402
import zipform  # noqa: E402
from package import FOLDER  # noqa: E402


def departure(theirs, ours):
    """Where THEIRS first departs from OURS, the build's zip, in words."""
    at = zipform.first_difference(theirs, ours)
    if at == len(ours):
        return "it has %d bytes more, after the build's end record" % (len(theirs) - len(ours))
    part = zipform.describe(ours, at)
    part = "the build's " + part[4:] if part.startswith("the ") else part
    if at == len(theirs):
        return "it ends at byte %d, in %s" % (at, part)
    return "it departs from the build's zip at byte %d, in %s" % (at, part)


def verdict(published, dist, label, shown):
    try:
        theirs = inputs.read_regular(published)
    except inputs.Refused as e:
        return False, "%s: DIFFERS from the build of %s: it cannot be read (%s)" % (shown, label, e)
    same_name = os.path.join(dist, os.path.basename(shown))
    if os.path.isfile(same_name):
        with open(same_name, "rb") as f:
            ours = f.read()
        if theirs == ours:
            return True, "%s: identical to the build of %s (SHA-256 %s)" % (shown, label, hashlib.sha256(ours).hexdigest())
        return False, "%s: DIFFERS from the build of %s: %s" % (shown, label, departure(theirs, ours))
    # Renamed on download: the build's zips are looked through, by their bytes alone.
    built = sorted(glob.glob(os.path.join(glob.escape(dist), "%s-*.zip" % FOLDER)))
    for path in built:
        with open(path, "rb") as f:
            if f.read() == theirs:
                return True, "%s: identical to the build of %s (as %s) (SHA-256 %s)" % (
                    shown, label, os.path.basename(path), hashlib.sha256(theirs).hexdigest())
    return False, "%s: DIFFERS from the build of %s: its name is none of the build's zips, and its bytes are none " \
                  "of them either (%s)" % (shown, label, ", ".join(os.path.basename(p) for p in built) or "it built none")


def main(argv):
    if len(argv) != 5:
        sys.stderr.write(__doc__)
        return 2
    same, line = verdict(argv[1], argv[2], argv[3], argv[4])
    print(line)
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
