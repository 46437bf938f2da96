#!/usr/bin/python3
"""check-release.py LIST ZIP ARCH [--user-language 0xLLLL]

LIST is a plugin-list entry (what tools/release/package.sh writes) or a whole plugin list
holding the Quorvel entry among others; ZIP is ARCH's release (x86, x64 or arm64). Prints
one line a check and two verdicts (what they mean: docs/releasing.md). Exits 0 when both
accept, 1 otherwise, 2 on wrong arguments; any input gives a verdict, never a traceback.

The list's checks, as the plugin list's own validator makes them, for every entry whose
folder-name is Quorvel in any case:
  - the list or entry, read as Python's json reads it, follows plugin-list.schema.json
    (jsonschema, Draft 4), and no two entries share a display-name, folder-name or
    repository;
  - the repository, unquoted as it is fetched, is an http(s) address with a host;
  - the zip's SHA-256 is the entry's id, whatever the case of its letters;
  - <folder-name>.dll is the first name in the zip that is the same lower-cased;
  - the entry's version, padded with ".0" to four parts, is the DLL's FILEVERSION as
    GetFileVersionInfo reads it for the user language given (default 0x0409, en-US).

Beyond the list's checks, ours: the editor's own JSON library (nlohmann's json, in
list_reader.cpp) takes the list and does not skip the entry; the file is as strict as our
entries are written; the list is ARCH's and holds one entry for the folder as Windows names
folders; its folder-name is Quorvel exactly; the repository is an address as package.py
writes one and its last path segment names the zip; the zip is byte for byte the one
package.py writes for its entries, and they are exactly Quorvel.dll, LICENSE and
THIRD-PARTY-NOTICES, the notices the checkout's; the DLL holds all its sections, has a right
CheckSum, one FILEVERSION in every language, ARCH's machine and header, the DLL flag, the
six plugin exports, none forwarded, only Windows' own imports and delay-loads, no
FORCE_INTEGRITY, the name Quorvel.dll, and, for a recorded version, the recorded bytes.
Where the version resource is malformed in a way whose reading cannot be told, the list's
verdict says "cannot tell what Windows reads". Only regular files are read, each under a
cap; every pattern runs on capped text; the PE parsing is capped.
"""
import collections
import hashlib
import io
import json
import os
import re
import sys
import urllib.parse
import zipfile
import zlib

import jsonschema

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import inputs  # noqa: E402
import pe  # noqa: E402
import record  # noqa: E402
import zipform  # noqa: E402
from package import NOTICES, TOP  # noqa: E402  what a release's zip holds beside the DLL

FOLDER = "Quorvel"
# Far above anything of ours, and checked before anything is read.
ZIP_LIMIT = inputs.FILE_LIMIT
DLL_LIMIT = inputs.ENTRY_LIMIT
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
        self.unknown = []  # what the list's checks cannot tell
        self.done = set()

    def line(self, kind, passed, text, check=None):
        self.refused[kind] |= not passed
        self.done.add(check)
        head = "list's check" if kind == "list" else "beyond the list's checks"
        print("%s: %s: %s" % (head, "ok" if passed else "FAIL", text))

    def cannot_tell(self, text):
        """A list's check whose answer depends on what the project cannot read as Windows does."""
        self.unknown.append(text)
        print("list's check: CANNOT TELL what Windows reads: %s" % text)

    def list_verdict(self):
        if self.refused["list"]:
            return "refused"
        return "cannot tell what Windows reads (%s)" % self.unknown[0] if self.unknown else "accepted"


def read_document(r, list_path):
    """The list or entry as the validator reads it, or None, and what the editor's own JSON
    library makes of it (inputs.as_editor_parses), or None when it could not be asked."""
    try:
        data = inputs.read_regular(list_path)
        text = inputs.json_texts(data)
    except inputs.Refused as e:
        r.line("list", False, "the list cannot be read: %s" % e)
        r.line("ours", False, "the list cannot be read")
        return None, None
    try:
        document = inputs.as_python_reads(text)
    except inputs.Refused as e:
        r.line("list", False, "%s cannot be read as JSON: %s" % (list_path, e))
        r.line("ours", False, "%s cannot be read as JSON" % list_path)
        return None, None
    editor = None
    try:
        editor = inputs.as_editor_parses(data)
    except inputs.Refused as e:
        r.line("ours", False, "what the editor reads of it cannot be told: %s" % e)
    if editor is not None:
        r.line("ours", editor.get("parsed") is True, "the editor's JSON library (nlohmann's json) reads it" + (
            "" if editor.get("parsed") else " (it refuses it: %s)" % editor.get("error")))
    try:
        inputs.strictly(text)
        r.line("ours", True, "it is as strict as the release's own entries are written")
    except inputs.Refused as e:
        r.line("ours", False, "it is not as strict as the release's own entries are written: %s" % e)
    return document, editor


# Longer texts are not matched against the list's patterns: one of them takes time that grows
# with the square of the length (npp-compatible-versions), in the validator too.
TEXT_LIMIT = 2048


def overlong_text(document):
    """The path and length of the first text in DOCUMENT longer than TEXT_LIMIT, or None."""
    stack = [("", document)]
    while stack:
        path, item = stack.pop()
        if isinstance(item, str):
            if len(item) > TEXT_LIMIT:
                return path or "the document", len(item)
        elif isinstance(item, dict):
            for key, value in item.items():
                if len(key) > TEXT_LIMIT:
                    return (path or "the document") + " (a key)", len(key)
                stack.append(("%s/%s" % (path, key), value))
        elif isinstance(item, list):
            stack.extend(("%s/%d" % (path, k), value) for k, value in enumerate(item))
    return None


def windows_name(name):
    """A folder name as Windows takes it: up to a NUL (where the editor cuts it), without
    trailing dots and spaces, in any case."""
    return name.split("\0", 1)[0].rstrip(" .").lower()


def our_entries(r, document, arch):
    """The entries for our folder, as (index in the list, entry), each to be checked, or None."""
    whole_list = isinstance(document, dict) and "npp-plugins" in document
    long_text = overlong_text(document)
    if long_text is not None:
        r.line("list", False, "%s is a text of %d characters: the list's patterns are not run on one over %d"
               % (long_text[0], long_text[1], TEXT_LIMIT))
        r.line("ours", False, "a text of %d characters, where the release's are under %d" % (long_text[1], TEXT_LIMIT))
        return None
    problems = schema_problems(document, whole_list)
    for p in problems:
        r.line("list", False, p)
    if not problems:
        r.line("list", True, "the %s follows the list's rules" % ("list" if whole_list else "entry"))
    if not whole_list:
        return [(0, document)] if isinstance(document, dict) else None
    entries = document["npp-plugins"] if isinstance(document["npp-plugins"], list) else []
    named = [(k, e) for k, e in enumerate(entries) if isinstance(e, dict) and isinstance(e.get("folder-name"), str)]
    # The entries the validator checks against this zip: ours in any case.
    ours = [(k, e) for k, e in named if e["folder-name"].lower() == FOLDER.lower()]
    # Every entry whose folder Windows takes for ours would unpack over it.
    same_folder = [k for k, e in named if windows_name(e["folder-name"]) == FOLDER.lower()]
    r.line("ours", document.get("arch") == LIST_ARCH[arch],
           "the list is for arch %r, %s's is %r" % (document.get("arch"), arch, LIST_ARCH[arch]))
    r.line("ours", len(same_folder) <= 1, "the list holds one entry for the folder %s as Windows names folders: in "
           "any case, without trailing dots or spaces, up to a NUL (it holds %d)" % (FOLDER, len(same_folder)))
    if not ours:
        r.line("list", False, "the list has no entry with the folder-name %s" % FOLDER)
        return None
    return ours


def check_as_editor_reads(r, editor, index):
    """The entry at INDEX as the editor's JSON library leaves it for the editor."""
    if editor is None or not editor.get("parsed"):
        return
    entries = editor.get("entries") or []
    if index >= len(entries):
        r.line("ours", False, "the editor's JSON library finds no entry %d" % index)
        return
    skipped = entries[index].get("skipped")
    r.line("ours", skipped is None, "the editor takes the entry: every field it reads as a text is one" + (
        " (it skips it: %s)" % skipped if skipped else ""))


# The address as package.py writes one, checked on the text as given: https or http, a host
# of letters, digits, dots and hyphens, a port, and a path of unreserved characters, the
# sub-delimiters but quotes, and %XX escapes. Each part is matched without backtracking.
ADDRESS = re.compile(r"https?://([A-Za-z0-9.-]+)(?::([0-9]{1,5}))?((?:/(?:[A-Za-z0-9._~!$&()*+,;=:@-]|%[0-9A-Fa-f]{2})*)+)")


def address_problem(text):
    """Why TEXT (no longer than TEXT_LIMIT: our_entries refused longer texts) is not an address
    of the form package.py writes, or None."""
    bad = next((c for c in text if not 0x21 <= ord(c) <= 0x7E or c in "\"'<>\\^`{|}"), None)
    if bad is not None:
        return "it holds %r at %d, which an address of ours never holds unescaped" % (bad, text.index(bad))
    found = ADDRESS.fullmatch(text)
    if found is None:
        return "it is not https://HOST[:PORT]/PATH of unreserved characters and %XX escapes"
    host, port = found.group(1), found.group(2)
    labels = host.split(".")
    if len(labels) < 2 or any(not l or l[0] == "-" or l[-1] == "-" for l in labels):
        return "its host %r is not a name of labels apart by dots" % host
    if port is not None and not 1 <= int(port) <= 65535:
        return "its port %s is not one from 1 to 65535" % port
    return None


def check_address(r, entry, zip_name):
    repository = entry.get("repository")
    if isinstance(repository, str):
        problem = address_problem(repository)
        r.line("ours", problem is None, "the repository %r is an address as the release's are written%s"
               % (repository[:200], " (%s)" % problem if problem else ""))
    # The validator fetches the address unquoted: what it names is read from that.
    fetched = urllib.parse.unquote(repository) if isinstance(repository, str) else None
    try:
        address = urllib.parse.urlsplit(fetched) if fetched is not None else None
        host = address.hostname if address else None
    except ValueError:
        address, host = None, None
    served = address.path.rsplit("/", 1)[-1] if address else ""
    r.line("list", address is not None and address.scheme in ("http", "https") and bool(host),
           "the repository %r is an http(s) address with a host" % (repository,))
    r.line("ours", served == zip_name and not (address.query or address.fragment),
           "the repository's last path segment %r, unquoted, names the zip %r" % (served, zip_name))


def read_entry(z, info, limit):
    """One zip entry's bytes, at most LIMIT of them, however its header lies."""
    if info.file_size > limit:
        raise inputs.Refused("%s says it unpacks to %d bytes: no file of ours is over %d"
                             % (info.filename, info.file_size, limit))
    with z.open(info) as f:
        body = f.read(limit + 1)
    if len(body) > limit:
        raise inputs.Refused("%s unpacks to more than %d bytes" % (info.filename, limit))
    return body


def check_contents(r, data, z, infos, want):
    """The zip holds exactly our three files, each once, in the one form package.py writes;
    and where the editor's updater would read other files than Python's zipfile."""
    names = [i.filename for i in infos]
    count = collections.Counter(names)
    at = next((k for k, n in enumerate(names) if n.lower() == want.lower()), None)
    extra = [n for k, n in enumerate(names) if k != at and (n not in NOTICES or count[n] > 1)]
    extra = list(dict.fromkeys(extra))
    missing = [n for n in NOTICES if n not in count]
    contents = "the zip holds exactly %s, each once (it holds %d entries)" % (
        ", ".join([want] + list(NOTICES)), len(names))
    if missing:
        contents += " (it lacks %s)" % ", ".join(missing)
    if extra:
        shown = extra[:5] + (["and %d more" % (len(extra) - 5)] if len(extra) > 5 else [])
        contents += " (it also holds %s)" % ", ".join(shown)
        if any(n.lower() == want.lower() for n in extra):
            contents += "; on Windows these unpack to one file"
    fine = at is not None and not missing and not extra
    r.line("ours", fine, contents, "contents")
    if not fine:
        return
    try:
        read = [(i, read_entry(z, i, inputs.ENTRY_LIMIT)) for i in infos]
    except (inputs.Refused, zipfile.BadZipFile, zlib.error, NotImplementedError, RuntimeError, EOFError) as e:
        r.line("ours", False, "the zip's entries cannot be read: %s" % e, "form")
        return
    # Written again in the release's order: the DLL, then the notices.
    order = [want.lower()] + [n.lower() for n in NOTICES]
    entries = sorted(read, key=lambda entry: order.index(entry[0].filename.lower()))
    departs = zipform.departure(data, entries)
    r.line("ours", departs is None, "the zip is byte for byte the one package.py writes for its entries"
           + (" (%s)" % departs if departs else ""), "form")
    name = infos[at].filename
    r.line("ours", name == pe.DLL_NAME, "the DLL's name in the zip is %r, exactly %r" % (name, pe.DLL_NAME))
    # In a checkout, the notices are the checkout's own, byte for byte.
    if os.path.isdir(os.path.join(TOP, ".git")):
        by_name = {i.filename: body for i, body in read}
        for notice in NOTICES:
            try:
                with open(os.path.join(TOP, notice), "rb") as f:
                    own = f.read()
            except OSError as e:
                r.line("ours", False, "the checkout's %s cannot be read: %s" % (notice, e.strerror))
                continue
            r.line("ours", by_name.get(notice) == own, "the zip's %s is the checkout's, byte for byte (%d bytes "
                   "against %d)" % (notice, len(by_name.get(notice, b"")), len(own)))


def check_dll(r, found, dll, entry, arch, user):
    try:
        image = pe.load(dll)
    except pe.PeError as e:
        r.line("list", False, "%s is not a DLL that can be read: %s" % (found, e))
        return
    file_version, why_none = pe.version_reading(image, user)
    languages = pe.version_resources(image)
    versions = {v for _, v in languages}
    r.line("ours", len(versions) <= 1, "the version resource's languages agree (%s); Windows reads %s" % (
        ", ".join("0x%04x: %s" % (lang, v) for lang, v in languages) or "none", file_version), "languages")
    version = entry.get("version")
    if file_version is None and why_none.startswith(pe.CANNOT_TELL):
        r.cannot_tell("%s: %s" % (found, why_none[len(pe.CANNOT_TELL):]))
        r.line("ours", False, "%s: the version resource is not in the form a resource compiler writes" % found)
    elif file_version is None:
        r.line("list", False, "%s: %s" % (found, why_none))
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
    r.line("ours", pe.is_dll(image), "the image is marked as a DLL", "plugin")
    exported = pe.exports(image)
    r.line("ours", tuple(exported) == pe.PLUGIN_EXPORTS, "it exports exactly the six plugin functions (it exports %s)"
           % (", ".join(exported[:10]) or "nothing"))
    foreign = [d for d in pe.imports(image) if not pe.SYSTEM_IMPORTS.match(d)]
    r.line("ours", not foreign, "it imports only Windows' own DLLs" + (
        " (it also imports %s)" % ", ".join(foreign) if foreign else ""))
    # A DLL of a release the tree records is that release's DLL for the architecture.
    try:
        releases = record.load()
        release = record.find(releases, version) if isinstance(version, str) else None
    except record.RecordError as e:
        release = None
        print("note: %s" % e)
    if release is not None and release.get("pinned", True):
        digest = hashlib.sha256(dll).hexdigest()
        r.line("ours", digest == release["dlls"][arch], "the DLL is the %s DLL releases.json records for %s (SHA-256 "
               "%s, recorded %s)" % (arch, version, digest, release["dlls"][arch]))
    else:
        print("note: releases.json records no %s DLL of version %r: the DLL is held to no record" % (arch, version))
    problems = pe.loader_problems(image)
    for p in problems:
        r.line("ours", False, p)
    if not problems:
        r.line("ours", True, "its optional header fits its machine, it asks for no signature check, forwards no "
               "export and delay-loads only Windows' own DLLs")


def check(list_path, zip_path, arch, user=pe.EN_US):
    r = Report()
    document, editor = read_document(r, list_path)
    if document is None:
        return r
    indexed = our_entries(r, document, arch)
    if indexed is None:
        return r
    entries = [entry for _, entry in indexed]
    zip_name = os.path.basename(zip_path)
    for index, entry in indexed:
        r.line("ours", entry.get("folder-name") == FOLDER,
               "the entry's folder-name %r is %r" % (entry.get("folder-name"), FOLDER))
        check_as_editor_reads(r, editor, index)
        check_address(r, entry, zip_name)
    print("note: what the repository serves was not fetched; the zip checked is %s" % zip_path)

    try:
        data = inputs.read_regular(zip_path, ZIP_LIMIT)
    except inputs.Refused as e:
        r.line("list", False, "the zip cannot be read: %s" % e)
        r.line("ours", False, "the zip %s cannot be read" % zip_path, "contents")
        return r
    digest = hashlib.sha256(data).hexdigest()
    for entry in entries:
        entry_id = entry.get("id")
        r.line("list", isinstance(entry_id, str) and entry_id.lower() == digest,
               "the zip's SHA-256 %s against the entry's id %s" % (digest, entry_id))

    try:
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            infos = z.infolist()
            if len(infos) > inputs.ENTRIES_LIMIT:
                r.line("ours", False, "it holds %d entries, where a release holds %d" % (len(infos), len(NOTICES) + 1),
                       "contents")
            else:
                check_contents(r, data, z, infos, "%s.dll" % entries[0].get("folder-name", ""))
            for entry in entries:
                want = "%s.dll" % entry.get("folder-name", "")
                at = next((k for k, i in enumerate(infos) if i.filename.lower() == want.lower()), None)
                if at is None:
                    r.line("list", False, "no %s in the zip (its names: %s)" % (
                        want, ", ".join(i.filename for i in infos[:10]) or "none"))
                    continue
                found = infos[at].filename
                dll = read_entry(z, infos[at], DLL_LIMIT)
                r.line("list", True, "%s found in the zip as %r" % (want, found))
                check_dll(r, found, dll, entry, arch, user)
    except (inputs.Refused, zipfile.BadZipFile, zipfile.LargeZipFile, zlib.error, ValueError, RuntimeError,
            EOFError, NotImplementedError, OverflowError) as e:
        r.line("list", False, "the zip cannot be read: %s: %s" % (type(e).__name__, e))
        r.line("ours", False, "the zip cannot be read", "contents")
    return r


def main(argv):
    user = pe.EN_US
    if len(argv) == 6 and argv[4] == "--user-language":
        try:
            user = int(argv[5], 16)
        except ValueError:
            user = -1
        argv = argv[:4]
    if len(argv) != 4 or argv[3] not in LIST_ARCH or not 0 <= user <= 0xFFFF:
        sys.stderr.write(__doc__)
        return 2
    r = check(argv[1], argv[2], argv[3], user)
    # A check that could not run does not count as passed.
    for name, what in (("contents", "zip's contents"), ("image", "DLL's sections"),
                       ("architecture", "DLL's architecture"), ("plugin", "DLL's kind"),
                       ("languages", "version resource's languages")):
        if name not in r.done:
            r.line("ours", False, "the %s could not be checked" % what)
    print("verdict of the list's checks: %s" % r.list_verdict())
    print("verdict beyond the list's checks: %s" % ("refused" if r.refused["ours"] else "accepted"))
    return 1 if any(r.refused.values()) or r.unknown else 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except RecursionError:
        print("verdict of the list's checks: refused (the input nests too deep to be checked)")
        print("verdict beyond the list's checks: refused")
        sys.exit(1)
