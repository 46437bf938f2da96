#!/usr/bin/python3
"""package.py VERSION EPOCH COMMIT BASE OUT BUILDS ARCH=DLL...

Writes OUT/Quorvel-VERSION-ARCH.zip for each DLL, for each architecture
OUT/plugin-list-ARCH.json, the entry the editor's plugin lists take, the build record
OUT/Quorvel-VERSION.buildinfo (tools/release/buildinfo.py, of the builds in BUILDS), and
OUT/SHA256SUMS over the zips, the entries and the record. A zip holds, at its root and in this order, Quorvel.dll, LICENSE and
THIRD-PARTY-NOTICES (what the runtimes linked into the DLL ask to go with it), each with
its time taken from EPOCH (seconds, the time of the commit) and fixed attributes, so that
the same sources always give the same zip.
"""
import hashlib
import io
import json
import os
import sys
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import buildinfo  # noqa: E402

FOLDER = "Quorvel"
TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
NOTICES = ("LICENSE", "THIRD-PARTY-NOTICES")


def entry(version, digest, address):
    return {
        "folder-name": FOLDER,
        "display-name": "Quorvel",
        "version": version,
        "id": digest,
        "repository": address,
        "description": "Writes an HTML table skeleton with the rows and columns you choose at the caret.",
        "author": "Quorvel developers",
        "homepage": "https://github.com/quorvel/Quorvel",
    }


FIRST_EPOCH, LAST_EPOCH = buildinfo.FIRST_EPOCH, buildinfo.LAST_EPOCH


def stamp_of(epoch):
    """The zip entries' time for EPOCH: a zip's times are local DOS times with no zone, so
    the commit's time in UTC, whatever TZ says."""
    if not FIRST_EPOCH <= epoch <= LAST_EPOCH:
        raise ValueError("the time %d is outside what a zip can hold (1980 to 2107)" % epoch)
    return time.gmtime(epoch)[:6]


def zip_bytes(files, stamp):
    """The zip of FILES, (name, bytes) in order, each with the time STAMP and fixed
    attributes: the one form a release's zip takes."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        for name, data in files:
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3  # Unix, with the mode below whatever the umask was
            info.external_attr = 0o100644 << 16
            z.writestr(info, data, compresslevel=9)
    return out.getvalue()


def write_zip(path, dll_bytes, epoch):
    files = [(FOLDER + ".dll", dll_bytes)]
    for name in NOTICES:
        with open(os.path.join(TOP, name), "rb") as f:
            files.append((name, f.read()))
    data = zip_bytes(files, stamp_of(max(epoch, FIRST_EPOCH)))
    with open(path, "wb") as f:
        f.write(data)


def main(argv):
    if len(argv) < 8:
        sys.stderr.write(__doc__)
        return 2
    version, epoch, commit, base, out, builds = argv[1], int(argv[2]), argv[3], argv[4], argv[5], argv[6]
    if epoch > LAST_EPOCH:
        sys.stderr.write("package.py: SOURCE_DATE_EPOCH %d is after 2107, which a zip cannot hold\n" % epoch)
        return 2
    os.makedirs(out, exist_ok=True)
    sums = []
    for pair in argv[7:]:
        arch, dll = pair.split("=", 1)
        with open(dll, "rb") as f:
            data = f.read()
        name = "%s-%s-%s.zip" % (FOLDER, version, arch)
        path = os.path.join(out, name)
        write_zip(path, data, epoch)
        with open(path, "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        sums.append("%s  %s\n" % (digest, name))
        listed = "plugin-list-%s.json" % arch
        entry_text = (json.dumps(entry(version, digest, base.rstrip("/") + "/" + name), indent=4) + "\n").encode("utf-8")
        with open(os.path.join(out, listed), "wb") as f:
            f.write(entry_text)
        sums.append("%s  %s\n" % (hashlib.sha256(entry_text).hexdigest(), listed))
    record = "%s-%s.buildinfo" % (FOLDER, version)
    text = buildinfo.record(version, commit, epoch, builds).encode("utf-8")
    with open(os.path.join(out, record), "wb") as f:
        f.write(text)
    sums.append("%s  %s\n" % (hashlib.sha256(text).hexdigest(), record))
    with open(os.path.join(out, "SHA256SUMS"), "w", encoding="ascii", newline="\n") as f:
        f.writelines(sums)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
