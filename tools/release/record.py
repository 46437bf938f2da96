#!/usr/bin/python3
"""The record of every release, releases.json at the top of the tree: what each version is,
byte for byte, so that one version is one set of bytes from any later commit.

  record.py epoch VERSION              prints VERSION's recorded SOURCE_DATE_EPOCH, or
                                       nothing when VERSION is not recorded
  record.py check BUILDS DIST          the DLLs in BUILDS and the zips in DIST, built as the
                                       project's version, against the record: a recorded
                                       version must be its recorded bytes; a new one must be
                                       higher than the last, with a changelog section
  record.py same-as-last BUILDS        BUILDS holds the DLLs of this source built as the last
                                       recorded version: they must not be that release's
                                       (a new version that changes nothing but itself)
  record.py find FILE                  which recorded zip FILE is, by its SHA-256
  record.py add VERSION DATE COMMIT DIST BUILDS
                                       prints releases.json with VERSION added, from DIST's
                                       zips and build record and BUILDS' DLLs

Exits 0 when the check holds, 1 when it does not (a line saying why, naming the version
and the record), 2 on a wrong argument or a record it cannot read.
"""
import json
import os
import re
import sys

from buildinfo import epoch_of, sha256_of

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RECORD = os.path.join(TOP, "releases.json")
ARCHS = ("x86", "x64", "arm64")
HEX64 = re.compile(r"[0-9a-f]{64}")


class RecordError(Exception):
    pass


def version_key(version):
    if not re.fullmatch(r"[0-9]{1,5}(\.[0-9]{1,5}){2}", version):
        raise RecordError("the version %r is not of the form X.Y.Z" % version)
    return tuple(int(p) for p in version.split("."))


def load(path=RECORD):
    """The releases, oldest first, each checked for the fields the checks read."""
    try:
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
    except (OSError, ValueError) as e:
        raise RecordError("the release record %s cannot be read: %s" % (os.path.relpath(path, TOP), e))
    releases = data.get("releases") if isinstance(data, dict) else None
    if not isinstance(releases, list) or not releases:
        raise RecordError("the release record holds no list of releases")
    seen = []
    for r in releases:
        if not isinstance(r, dict) or not isinstance(r.get("version"), str):
            raise RecordError("a release in the record has no version")
        key = version_key(r["version"])
        if seen and key <= seen[-1]:
            raise RecordError("the record's releases are not in rising order at %s" % r["version"])
        seen.append(key)
        if r.get("pinned", True):
            for field in ("zips", "dlls"):
                digests = r.get(field)
                if not isinstance(digests, dict) or sorted(digests) != sorted(ARCHS) or not all(
                        isinstance(d, str) and HEX64.fullmatch(d) for d in digests.values()):
                    raise RecordError("%s's %s are not a SHA-256 for each of %s" % (r["version"], field,
                                                                                   ", ".join(ARCHS)))
            if not isinstance(r.get("source_date_epoch"), int):
                raise RecordError("%s has no source_date_epoch" % r["version"])
    return releases


def find(releases, version):
    return next((r for r in releases if r["version"] == version), None)


def last_pinned(releases):
    return next((r for r in reversed(releases) if r.get("pinned", True)), None)


def project_version():
    with open(os.path.join(TOP, "CMakeLists.txt"), encoding="utf-8") as f:
        m = re.search(r"^project\(Quorvel VERSION ([0-9.]+)[ )]", f.read(), re.M)
    if not m:
        raise RecordError("CMakeLists.txt's project() names no version")
    return m.group(1)


def dll(builds, arch):
    return os.path.join(builds, arch, "plugins", "Quorvel", "Quorvel.dll")


def changelog_section(version, path=os.path.join(TOP, "CHANGELOG.md")):
    """The text under '## [VERSION]', up to the next section; None without one."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    m = re.search(r"^## \[%s\][^\n]*\n(.*?)(?=^## |^\[|\Z)" % re.escape(version), text, re.M | re.S)
    return m.group(1) if m else None


def differing(release, field, files):
    """'arch: got X, the record has Y' for each file whose SHA-256 is not the record's."""
    lines = []
    for arch in ARCHS:
        got = sha256_of(files[arch])
        if got != release[field][arch]:
            lines.append("%s %s %s, the record has %s" % (arch, "is missing" if got is None else "is",
                                                          (got or "")[:16], release[field][arch][:16]))
    return lines


def check(builds, dist, version, releases, changelog=changelog_section):
    """The lines that say why the build does not hold to the record; none when it does."""
    recorded = find(releases, version)
    if recorded is not None:
        if not recorded.get("pinned", True):
            return ["%s is recorded in releases.json without bytes: build a new version" % version]
        problems = ["the DLLs built as %s are not the ones releases.json records for it: %s; a change to a "
                    "DLL needs a new version" % (version, "; ".join(d))
                    for d in [differing(recorded, "dlls", {a: dll(builds, a) for a in ARCHS})] if d]
        if not problems:
            zips = {a: os.path.join(dist, "Quorvel-%s-%s.zip" % (version, a)) for a in ARCHS}
            problems += ["the zips packaged as %s are not the ones releases.json records for it: %s"
                         % (version, "; ".join(d)) for d in [differing(recorded, "zips", zips)] if d]
        return problems
    last = releases[-1]
    problems = []
    if version_key(version) <= version_key(last["version"]):
        problems.append("%s is not recorded in releases.json, and is not higher than its last release, %s"
                        % (version, last["version"]))
    section = changelog(version)
    if section is None or not re.search(r"^\s*[-*] \S", section, re.M):
        problems.append("%s, a version releases.json does not record yet, has no changes under its section in "
                        "CHANGELOG.md" % version)
    return problems


def same_as_last(builds, releases):
    last = last_pinned(releases)
    if last is None:
        return []
    if differing(last, "dlls", {a: dll(builds, a) for a in ARCHS}):
        return []
    return ["this source built as %s gives that release's DLLs byte for byte: the new version would differ "
            "from it only where the version is written; a new version needs a change to the DLLs" % last["version"]]


def find_zip(path, releases):
    digest = sha256_of(path)
    for r in releases:
        for arch, d in (r.get("zips") or {}).items():
            if d != digest:
                continue
            if r.get("pinned", True):
                return "the %s zip of %s, as releases.json records it (SHA-256 %s)" % (arch, r["version"], digest)
            return ("the %s zip that %s's commit builds, as releases.json records it, though no bytes were pinned "
                    "when %s went out (SHA-256 %s)" % (arch, r["version"], r["version"], digest))
    return None


def add(releases, version, date, commit, dist, builds):
    with open(os.path.join(dist, "Quorvel-%s.buildinfo" % version), encoding="utf-8") as f:
        epoch = epoch_of(f.read())
    entry = {"version": version, "date": date, "commit": commit, "source_date_epoch": epoch,
             "zips": {a: sha256_of(os.path.join(dist, "Quorvel-%s-%s.zip" % (version, a))) for a in ARCHS},
             "dlls": {a: sha256_of(dll(builds, a)) for a in ARCHS}}
    if None in entry["zips"].values() or None in entry["dlls"].values():
        raise RecordError("%s's zips or DLLs are not all there" % version)
    return {"releases": releases + [entry]}


def main(argv):
    try:
        if len(argv) == 3 and argv[1] == "epoch":
            r = find(load(), argv[2])
            if r is not None and r.get("pinned", True):
                print(r["source_date_epoch"])
            return 0
        if len(argv) == 4 and argv[1] == "check":
            version = project_version()
            problems = check(argv[2], argv[3], version, load())
            for p in problems:
                print("release record: %s" % p)
            if not problems:
                print("release record: %s %s" % (version, "is its recorded bytes" if find(load(), version)
                                                 else "is new, higher than the last release, with its changes"))
            return 1 if problems else 0
        if len(argv) == 3 and argv[1] == "same-as-last":
            problems = same_as_last(argv[2], load())
            for p in problems:
                print("release record: %s" % p)
            return 1 if problems else 0
        if len(argv) == 3 and argv[1] == "find":
            found = find_zip(argv[2], load())
            print(found or "it is no zip releases.json records")
            return 0 if found else 1
        if len(argv) == 7 and argv[1] == "add":
            print(json.dumps(add(load(), *argv[2:7]), indent=2))
            return 0
    except RecordError as e:
        print("release record: %s" % e)
        return 2
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
