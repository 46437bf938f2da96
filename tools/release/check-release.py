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
Then, beyond the list's checks: the DLL is for ARCH (and a whole list is ARCH's), and the
zip holds exactly the DLL, LICENSE and THIRD-PARTY-NOTICES, each once. Prints one line a
check and the two verdicts; exits 0 when both accept, 1 otherwise, 2 on wrong arguments.
"""
import hashlib
import io
import json
import os
import sys
import zipfile

import jsonschema

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pe  # noqa: E402
from package import NOTICES  # noqa: E402  what a release's zip holds beside the DLL

FOLDER = "Quorvel"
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
        ours = [e for e in entries if isinstance(e, dict) and e.get("folder-name") == FOLDER]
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

    try:
        with open(zip_path, "rb") as f:
            data = f.read()
    except OSError as e:
        r.line("list", False, "the zip %s cannot be read: %s" % (zip_path, e))
        return r
    digest = hashlib.sha256(data).hexdigest()
    entry_id = entry.get("id")
    r.line("list", isinstance(entry_id, str) and entry_id.lower() == digest,
           "the zip's SHA-256 %s against the entry's id %s" % (digest, entry_id))

    want = "%s.dll" % entry.get("folder-name", "")
    try:
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            names = z.namelist()
            found = next((n for n in names if n.lower() == want.lower()), None)
            dll = z.read(found) if found is not None else None
    except (zipfile.BadZipFile, zipfile.LargeZipFile, ValueError, RuntimeError) as e:
        r.line("list", False, "the zip cannot be opened: %s" % e)
        return r
    expected = [want] + list(NOTICES)
    others = [n for n in names if n != found]
    extra = [n for n in others if n not in NOTICES or names.count(n) > 1]
    missing = [n for n in NOTICES if n not in names]
    contents = "the zip holds exactly %s" % ", ".join(expected)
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
    version = entry.get("version")
    if file_version is None:
        r.line("list", False, "%s has no version resource" % found)
    elif not isinstance(version, str):
        r.line("list", False, "the entry's version %r is not a text to compare" % (version,))
    else:
        r.line("list", padded(version) == file_version,
               "FILEVERSION %s against the version %r, padded: %r" % (file_version, version, padded(version)))
    machine = pe.machine(image)
    r.line("ours", machine == arch, "the DLL is for %s, the release for %s" % (machine, arch), "architecture")
    return r


def main(argv):
    if len(argv) != 4 or argv[3] not in LIST_ARCH:
        sys.stderr.write(__doc__)
        return 2
    r = check(argv[1], argv[2], argv[3])
    # A check that could not run does not count as passed.
    for name in ("contents", "architecture"):
        if name not in r.done:
            r.line("ours", False, "the %s could not be checked" % ("zip's contents" if name == "contents" else "DLL's architecture"))
    print("verdict of the list's checks: %s" % ("refused" if r.refused["list"] else "accepted"))
    print("verdict beyond the list's checks: %s" % ("refused" if r.refused["ours"] else "accepted"))
    return 1 if any(r.refused.values()) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
