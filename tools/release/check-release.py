#!/usr/bin/python3
"""check-release.py LIST ZIP ARCH

LIST is a plugin-list entry (what tools/release/package.sh writes) or a whole plugin list holding
the Quorvel entry among others. Checks the entry and ZIP, ARCH's release (x86, x64 or
arm64), first as the plugin list's own validator does:
  - the list (or the entry) follows tools/release/plugin-list.schema.json, with jsonschema
    (Draft 4, formats checked as far as the installed jsonschema checks them), and no two
    entries share a display-name, folder-name or repository;
  - the zip's SHA-256 is the entry's id, whatever the case of its letters;
  - <folder-name>.dll is found by comparing it, lower-cased, with each whole name in the
    zip, lower-cased: so only at the zip's root; the first such name is taken;
  - the entry's version, padded with ".0" to four parts, is the same text as the DLL's
    FILEVERSION.
Only the Quorvel entry's zip is checked; the validator also fetches every other entry's.
Then, beyond the list's checks: the repository's last path segment names the zip, the DLL
is for ARCH (and a whole list is ARCH's), and the zip holds exactly the DLL, LICENSE and
THIRD-PARTY-NOTICES, each once. Prints one line a
check and the two verdicts; exits 0 when both accept, 1 otherwise, 2 on wrong arguments.
"""
import hashlib
import io
import json
import os
import sys
import urllib.parse
import zipfile
import zlib

import jsonschema

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pe  # noqa: E402
from package import NOTICES  # noqa: E402  what a release's zip holds beside the DLL

FOLDER = "Quorvel"
# Far above anything of ours, and checked before anything is read.
ZIP_LIMIT = 64 << 20
DLL_LIMIT = 16 << 20
SCHEMA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "plugin-list.schema.json")
LIST_ARCH = {"x86": "32", "x64": "64", "arm64": "arm64"}


def unique_fields(validator, fields, instance, schema):
    if not validator.is_type(instance, "array"):
        return
    for field in fields:
        seen = set()
        for item in instance:
            if isinstance(item, dict) and field in item:
                value = json.dumps(item[field], sort_keys=True)
                if value in seen:
                    yield jsonschema.ValidationError("two entries have the %s %s" % (field, value))
                seen.add(value)


def schema_problems(document, whole_list):
    with open(SCHEMA, encoding="utf-8") as f:
        schema = json.load(f)
    if not whole_list:
        schema = {"$ref": "#/definitions/entry", "definitions": schema["definitions"]}
    cls = jsonschema.validators.extend(jsonschema.Draft4Validator, {"uniqueFields": unique_fields})
    validator = cls(schema, format_checker=jsonschema.FormatChecker())
    problems = []
    for error in sorted(validator.iter_errors(document), key=lambda e: list(e.absolute_path)):
        where = "/".join(str(p) for p in error.absolute_path)
        problems.append("%s%s" % (where + ": " if where else "", error.message))
    return problems


def padded(version):
    return version + (3 - version.count(".")) * ".0"


class Report:
    def __init__(self):
        self.refused = {"list": False, "ours": False}
        self.done = set()

    def line(self, kind, passed, text, check=None):
        self.refused[kind] |= not passed
        self.done.add(check)
        head = "list's check" if kind == "list" else "beyond the list's checks"
        print("%s: %s: %s" % (head, "ok" if passed else "FAIL", text))


def check(list_path, zip_path, arch):
    r = Report()
    try:
        with open(list_path, encoding="utf-8") as f:
            document = json.load(f)
    except (OSError, ValueError) as e:
        r.line("list", False, "%s cannot be read as JSON: %s" % (list_path, e))
        return r
    whole_list = isinstance(document, dict) and "npp-plugins" in document
    problems = schema_problems(document, whole_list)
    for p in problems:
        r.line("list", False, p)
    if not problems:
        r.line("list", True, "the %s follows the list's rules" % ("list" if whole_list else "entry"))
    if whole_list:
        entries = document["npp-plugins"] if isinstance(document["npp-plugins"], list) else []
        ours = [e for e in entries if isinstance(e, dict) and str(e.get("folder-name", "")).lower() == FOLDER.lower()]
        if not ours:
            r.line("list", False, "the list has no entry with the folder-name %s" % FOLDER)
            return r
        entry = ours[0]
        r.line("ours", document.get("arch") == LIST_ARCH[arch],
               "the list is for arch %r, %s's is %r" % (document.get("arch"), arch, LIST_ARCH[arch]))
    elif isinstance(document, dict):
        entry = document
    else:
        return r

    repository = entry.get("repository")
    address = urllib.parse.urlsplit(repository) if isinstance(repository, str) else None
    served = address.path.rsplit("/", 1)[-1] if address else ""
    r.line("list", address is not None and address.scheme in ("http", "https") and bool(address.hostname),
           "the repository %r is an http(s) address with a host" % (repository,))
    # The validator downloads whatever the address serves; that its name is the zip's is ours.
    r.line("ours", urllib.parse.unquote(served) == os.path.basename(zip_path),
           "the repository's last path segment %r names the zip %r" % (served, os.path.basename(zip_path)))
    print("note: what the repository serves was not fetched; the zip checked is %s" % zip_path)

    try:
        size = os.path.getsize(zip_path)
        if size > ZIP_LIMIT:
            raise ValueError("it is %d bytes, more than a release of ours could be" % size)
        with open(zip_path, "rb") as f:
            data = f.read()
    except (OSError, ValueError) as e:
        r.line("list", False, "the zip %s cannot be read: %s" % (zip_path, e))
        r.line("ours", False, "the zip %s cannot be read" % zip_path, "contents")
        return r
    digest = hashlib.sha256(data).hexdigest()
    entry_id = entry.get("id")
    r.line("list", isinstance(entry_id, str) and entry_id.lower() == digest,
           "the zip's SHA-256 %s against the entry's id %s" % (digest, entry_id))

    want = "%s.dll" % entry.get("folder-name", "")
    try:
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            infos = z.infolist()
            names = [i.filename for i in infos]
            at = next((k for k, n in enumerate(names) if n.lower() == want.lower()), None)
            if at is not None and infos[at].file_size > DLL_LIMIT:
                raise ValueError("%s says it unpacks to %d bytes: no DLL of ours is over %d"
                                 % (names[at], infos[at].file_size, DLL_LIMIT))
            dll = z.read(infos[at]) if at is not None else None
    except (zipfile.BadZipFile, zipfile.LargeZipFile, zlib.error, ValueError, RuntimeError, EOFError) as e:
        r.line("list", False, "the zip cannot be read: %s: %s" % (type(e).__name__, e))
        r.line("ours", False, "the zip cannot be read", "contents")
        return r
    found = names[at] if at is not None else None
    others = [n for k, n in enumerate(names) if k != at]
    extra = [n for n in others if n not in NOTICES or names.count(n) > 1]
    missing = [n for n in NOTICES if n not in names]
    contents = "the zip holds exactly %s, each once (it holds %d entries)" % (
        ", ".join([want] + list(NOTICES)), len(names))
    if missing:
        contents += " (it lacks %s)" % ", ".join(missing)
    if extra:
        contents += " (it also holds %s)" % ", ".join(extra)
        if any(n.lower() == want.lower() for n in extra):
            contents += "; on Windows these unpack to one file"
    r.line("ours", found is not None and not missing and not extra, contents, "contents")
    if found is None:
        r.line("list", False, "no %s at the zip's root (its names: %s)" % (want, ", ".join(names) or "none"))
        return r
    r.line("list", True, "%s found at the zip's root" % found)

    try:
        image = pe.load(dll)
    except pe.PeError as e:
        r.line("list", False, "%s is not a DLL that can be read: %s" % (found, e))
        return r
    file_version = pe.file_version(image)
    languages = pe.version_resources(image)
    if len({v for _, v in languages}) > 1:
        print("note: the version resource's languages disagree (%s); Windows reads %s" % (
            ", ".join("0x%04x: %s" % (lang, v) for lang, v in languages), file_version))
    version = entry.get("version")
    if file_version is None:
        r.line("list", False, "%s has no version resource that GetFileVersionInfo reads (RT_VERSION 1)" % found)
    elif not isinstance(version, str):
        r.line("list", False, "the entry's version %r is not a text to compare" % (version,))
    else:
        r.line("list", padded(version) == file_version,
               "FILEVERSION %s against the version %r, padded: %r" % (file_version, version, padded(version)))
    cut = pe.raw_data_missing(image, len(dll))
    r.line("ours", not cut, "the DLL holds every section's raw data" + (
        " (it ends inside %s: Windows' loader refuses it)" % ", ".join(cut) if cut else ""), "image")
    if not cut:
        checksum = image.generate_checksum()
        r.line("ours", image.OPTIONAL_HEADER.CheckSum == checksum,
               "the header's CheckSum 0x%x is the file's, 0x%x" % (image.OPTIONAL_HEADER.CheckSum, checksum))
    machine = pe.machine(image)
    r.line("ours", machine == arch, "the DLL is for %s, the release for %s" % (machine, arch), "architecture")
    return r


def main(argv):
    if len(argv) != 4 or argv[3] not in LIST_ARCH:
        sys.stderr.write(__doc__)
        return 2
    r = check(argv[1], argv[2], argv[3])
    # A check that could not run does not count as passed.
    for name, what in (("contents", "zip's contents"), ("image", "DLL's sections"), ("architecture", "DLL's architecture")):
        if name not in r.done:
            r.line("ours", False, "the %s could not be checked" % what)
    print("verdict of the list's checks: %s" % ("refused" if r.refused["list"] else "accepted"))
    print("verdict beyond the list's checks: %s" % ("refused" if r.refused["ours"] else "accepted"))
    return 1 if any(r.refused.values()) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
