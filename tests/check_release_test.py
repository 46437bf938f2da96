#!/usr/bin/python3
"""check_release_test.py DIST: tools/release/check-release.py on the packaged releases in DIST and on a
table of broken ones, each with the verdict the plugin list's validator gives and the
verdict of our own stricter checks; and the FILEVERSION read as Windows reads it."""
import hashlib
import json
import os
import re
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CHECK = os.path.join(TOP, "tools", "release", "check-release.py")
COMPARE = os.path.join(TOP, "tools", "release", "compare-zip.py")
sys.path.insert(0, os.path.join(TOP, "tools", "release"))
import pe  # noqa: E402
from package import NOTICES, zip_bytes  # noqa: E402

DIST = None
ARCHES = ("x86", "x64", "arm64")


def project_version():
    """The one version, as package.sh reads it from CMakeLists.txt's project()."""
    with open(os.path.join(TOP, "CMakeLists.txt"), encoding="utf-8") as f:
        found = re.search(r"^project\(Quorvel VERSION ([0-9.]+)[ )]", f.read(), re.M)
    assert found, "no version in CMakeLists.txt's project()"
    return found.group(1)


VERSION = project_version()
# The same as a resource script writes FILEVERSION.
RC_VERSION = ", ".join(VERSION.split(".") + ["0"])
ACCEPTED, REFUSED = "accepted", "refused"


def run_check(document_path, zip_path, arch):
    """check-release.py within 1 GiB of address space, no input may need more, and a deadline
    of 10 s (the tests hold the hostile inputs to 5)."""
    import resource

    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))
    try:
        result = subprocess.run([sys.executable, CHECK, document_path, zip_path, arch], capture_output=True,
                                text=True, timeout=10, preexec_fn=limit)
    except subprocess.TimeoutExpired as e:
        return -1, "took more than 10 s: %s" % (e.stdout or "")
    return result.returncode, result.stdout + result.stderr


def dll_characteristics(dll):
    return pe.load(dll).OPTIONAL_HEADER.DllCharacteristics


def verdicts(out):
    found = {}
    for line in out.splitlines():
        for key, head in (("list", "verdict of the list's checks: "), ("ours", "verdict beyond the list's checks: ")):
            if line.startswith(head):
                found[key] = line[len(head):]
    return found.get("list"), found.get("ours")


def with_checksum(data):
    """The PE file with its header CheckSum made right again after a change."""
    image = pe.load(data)
    image.OPTIONAL_HEADER.CheckSum = image.generate_checksum()
    return bytes(image.write())


def with_decoy_version(dll):
    """The DLL with a fixed-file-info record for 9.9.9.9 in its DOS stub, where a search of
    the bytes finds it first; Windows reads the one in the version resource."""
    data = bytearray(dll)
    struct.pack_into("<IIII", data, 0x40, 0xFEEF04BD, 0x00010000, 0x00090009, 0x00090009)
    return with_checksum(data)


VERSION_RC = """
#define VERSION(major, minor, patch, build) \\
  FILEVERSION major, minor, patch, build \\
  BEGIN BLOCK "StringFileInfo" BEGIN BLOCK "040904b0" BEGIN VALUE "FileVersion", "x" END END END
%s
"""


def dll_with_versions(tmp, resources, extra=""):
    """An x64 DLL built here whose version resources are `resources`: each (LANGUAGE line,
    resource id, FILEVERSION), compiled with MinGW-w64's windres and GCC."""
    blocks = "\n".join("%s\n%d VERSIONINFO VERSION(%s)" % (lang, rid, version) for lang, rid, version in resources)
    rc, res, c = (os.path.join(tmp, "v." + e) for e in ("rc", "res", "c"))
    dll = os.path.join(tmp, "Quorvel.dll")  # the name its export directory records
    with open(rc, "w") as f:
        f.write(VERSION_RC % blocks + extra + "\n")
    with open(c, "w") as f:
        # The six exports, so that only the version resource sets it apart from a plugin.
        f.write("".join("__declspec(dllexport) int %s(void) { return 0; }\n" % name for name in pe.PLUGIN_EXPORTS))
    subprocess.run(["x86_64-w64-mingw32-windres", "--preprocessor=x86_64-w64-mingw32-gcc-posix",
                    "--preprocessor-arg=-E", "--preprocessor-arg=-xc", "--preprocessor-arg=-DRC_INVOKED",
                    "-O", "coff", "-i", rc, "-o", res], check=True)
    subprocess.run(["x86_64-w64-mingw32-gcc-posix", "-shared", "-s", "-o", dll, c, res], check=True)
    with open(dll, "rb") as f:
        return f.read()


def dll_without_exports(tmp):
    """An x64 DLL with the release's version resource and none of the plugin's exports."""
    rc, res, c = (os.path.join(tmp, "n." + e) for e in ("rc", "res", "c"))
    dll = os.path.join(tmp, "Quorvel.dll")
    with open(rc, "w") as f:
        f.write(VERSION_RC % ("LANGUAGE 0x09, 0x01\n1 VERSIONINFO VERSION(%s)" % RC_VERSION))
    with open(c, "w") as f:
        f.write("int quorvel_stub(void) { return 0; }\n")
    subprocess.run(["x86_64-w64-mingw32-windres", "--preprocessor=x86_64-w64-mingw32-gcc-posix",
                    "--preprocessor-arg=-E", "--preprocessor-arg=-xc", "--preprocessor-arg=-DRC_INVOKED",
                    "-O", "coff", "-i", rc, "-o", res], check=True)
    subprocess.run(["x86_64-w64-mingw32-gcc-posix", "-shared", "-s", "-o", dll, c, res], check=True)
    with open(dll, "rb") as f:
        return with_checksum(f.read())


def with_language_ids(dll, ids):
    """The DLL with the language ids of its version resource's entries set to IDS, in the
    file's order: entries out of order, or one language three times, as no resource
    compiler writes them."""
    image = pe.load(dll)
    data = bytearray(dll)
    rt = next(e for e in image.DIRECTORY_ENTRY_RESOURCE.entries if e.id == 16)
    languages = next(e for e in rt.directory.entries if e.id == 1).directory
    assert len(languages.entries) == len(ids), "the DLL holds %d languages" % len(languages.entries)
    for entry, language in zip(languages.entries, ids):
        struct.pack_into("<I", data, entry.struct.get_file_offset(), language)
    return with_checksum(data)


def with_two_directories(genuine, other):
    """A zip whose central directory before the end record (which Python's zipfile reads)
    is GENUINE's, while the end record's offset, taken from the start of the file as the
    editor's updater takes it, leads to OTHER's directory and entries."""
    def parts(data):
        end = len(data) - 22
        size, offset = struct.unpack_from("<II", data, end + 12)
        return data[:offset], data[offset:offset + size], data[end:]
    o_local, o_dir, _ = parts(other)
    g_local, g_dir, g_end = parts(genuine)
    # Laid out as OTHER's entries, GENUINE's entries, OTHER's directory, GENUINE's directory
    # and end record. Python adds (the end record's place - the directory's size - its
    # offset), here the size of OTHER's directory, to every local header offset: GENUINE's
    # are written so that the sum finds them.
    shifted, at = bytearray(g_dir), 0
    while at < len(shifted):
        local, = struct.unpack_from("<I", shifted, at + 42)
        struct.pack_into("<I", shifted, at + 42, local + len(o_local) - len(o_dir))
        n_len, x_len, c_len = struct.unpack_from("<HHH", shifted, at + 28)
        at += 46 + n_len + x_len + c_len
    end = bytearray(g_end)
    struct.pack_into("<I", end, 16, len(o_local) + len(g_local))  # the directory offset: OTHER's
    return o_local + g_local + o_dir + bytes(shifted) + bytes(end)


def with_header(dll, **fields):
    """The DLL with FILE_HEADER or OPTIONAL_HEADER fields set (Machine=..., DllCharacteristics=...),
    its CheckSum made right again."""
    image = pe.load(dll)
    for name, value in fields.items():
        header = image.FILE_HEADER if hasattr(image.FILE_HEADER, name) else image.OPTIONAL_HEADER
        setattr(header, name, value)
    image.OPTIONAL_HEADER.CheckSum = image.generate_checksum()
    return bytes(image.write())


def with_relocation_size(dll, size):
    image = pe.pefile.PE(data=bytes(dll), fast_load=True)
    image.OPTIONAL_HEADER.DATA_DIRECTORY[5].Size = size
    image.OPTIONAL_HEADER.CheckSum = image.generate_checksum()
    return bytes(image.write())


def version_block_at(dll):
    """Where the DLL's VS_VERSIONINFO block starts: six bytes before its key."""
    return dll.index("VS_VERSION_INFO".encode("utf-16-le")) - 6


def plugin_c(tmp, body="return 0;", prelude=""):
    c = os.path.join(tmp, "p.c")
    with open(c, "w") as f:
        f.write(prelude + "".join("__declspec(dllexport) int %s(void) { %s }\n" % (n, body) for n in pe.PLUGIN_EXPORTS))
    return c


def dll_forwarding(tmp):
    """An x64 DLL whose six plugin exports are forwarded to a DLL the zip does not hold."""
    folder = os.path.join(tmp, "forwarding")
    os.makedirs(folder, exist_ok=True)
    c, d = os.path.join(folder, "p.c"), os.path.join(folder, "p.def")
    with open(c, "w") as f:
        f.write("int quorvel_stub(void) { return 0; }\n")
    with open(d, "w") as f:
        f.write("EXPORTS\n" + "".join("%s = Elsewhere.%s\n" % (n, n) for n in pe.PLUGIN_EXPORTS))
    dll = os.path.join(folder, "Quorvel.dll")
    subprocess.run(["x86_64-w64-mingw32-gcc-posix", "-shared", "-s", "-o", dll, c, d], check=True)
    with open(dll, "rb") as f:
        return with_checksum(f.read())


def dll_delay_loading(tmp):
    """An x64 plugin DLL that delay-loads Elsewhere.dll, through an import library of
    MinGW-w64's dlltool, its delay-import directory set as the descriptor's place."""
    folder = os.path.join(tmp, "delay")
    os.makedirs(folder, exist_ok=True)
    d, lib, dll = (os.path.join(folder, n) for n in ("e.def", "libe.a", "Quorvel.dll"))
    with open(d, "w") as f:
        f.write("LIBRARY Elsewhere.dll\nEXPORTS\nelsewhere\n")
    subprocess.run(["x86_64-w64-mingw32-dlltool", "-d", d, "-y", lib], check=True)
    c = plugin_c(folder, "return elsewhere();", "__declspec(dllimport) int elsewhere(void);\n")
    subprocess.run(["x86_64-w64-mingw32-gcc-posix", "-shared", "-o", dll, c, lib], check=True)
    symbols = subprocess.run(["x86_64-w64-mingw32-nm", dll], capture_output=True, text=True, check=True).stdout
    address = next(int(l.split()[0], 16) for l in symbols.splitlines() if "__DELAY_IMPORT_DESCRIPTOR_" in l)
    with open(dll, "rb") as f:
        image = pe.pefile.PE(data=f.read())
    directory = image.OPTIONAL_HEADER.DATA_DIRECTORY[13]
    directory.VirtualAddress, directory.Size = address - image.OPTIONAL_HEADER.ImageBase, 32
    return with_checksum(bytes(image.write()))


def with_looping_resource(tmp):
    """An x64 DLL with the release's version resource and an RCDATA resource whose type
    entry, first at the root, points back at the root: Windows' search for RT_VERSION
    never takes it; a reader that walks every entry meets a loop."""
    dll = dll_with_versions(tmp, [("LANGUAGE 0x09, 0x01", 1, RC_VERSION)], extra='2 RCDATA { "x" }')
    image = pe.load(dll)
    root = image.DIRECTORY_ENTRY_RESOURCE
    assert [e.id for e in root.entries] == [10, 16], [e.id for e in root.entries]
    data = bytearray(dll)
    struct.pack_into("<I", data, root.entries[0].struct.get_file_offset() + 4, 0x80000000)
    return with_checksum(data)


class Releases:
    """The packaged releases, and broken ones made from them in a temporary folder."""

    def __init__(self, tmp):
        self.tmp = tmp
        self.count = 0

    def entry(self, arch):
        with open(os.path.join(DIST, "plugin-list-%s.json" % arch), encoding="utf-8") as f:
            return json.load(f)

    def zip_path(self, arch):
        return os.path.join(DIST, "Quorvel-%s-%s.zip" % (VERSION, arch))

    def dll(self, arch):
        with zipfile.ZipFile(self.zip_path(arch)) as z:
            return z.read("Quorvel.dll")

    def write(self, name, data):
        self.count += 1
        path = os.path.join(self.tmp, "%d-%s" % (self.count, name))
        with open(path, "w" if isinstance(data, str) else "wb") as f:
            f.write(data)
        return path

    def notices(self):
        """The files a release's zip holds beside the DLL, as the packaged zips hold them."""
        with zipfile.ZipFile(self.zip_path("x64")) as z:
            return [(name, z.read(name)) for name in NOTICES]

    def stamp(self):
        with zipfile.ZipFile(self.zip_path("x64")) as z:
            return z.infolist()[0].date_time

    def zip(self, files):
        """A zip of FILES in the release's own form, as package.py writes one."""
        data = zip_bytes(files, self.stamp())
        return self.write("release.zip", data), hashlib.sha256(data).hexdigest()

    def other_zip(self, files, method=zipfile.ZIP_DEFLATED):
        """A zip of FILES as another zip tool writes it."""
        path = self.write("other.zip", b"")
        with zipfile.ZipFile(path, "w", compression=method) as z:
            for name, data in files:
                z.writestr(name, data)
        with open(path, "rb") as f:
            return path, hashlib.sha256(f.read()).hexdigest()

    def entry_for(self, arch, zip_path, **changes):
        """ARCH's entry for the zip at zip_path: its hash, and an address that names it."""
        entry = self.entry(arch)
        with open(zip_path, "rb") as f:
            entry["id"] = hashlib.sha256(f.read()).hexdigest()
        entry["repository"] = entry["repository"].rsplit("/", 1)[0] + "/" + os.path.basename(zip_path)
        for k, v in changes.items():
            if v is None:
                del entry[k.replace("_", "-")]
            else:
                entry[k.replace("_", "-")] = v
        return entry


def list_of(arch, *entries):
    return {"name": "npp-pluginList", "version": "1.8.5", "arch": {"x86": "32", "x64": "64", "arm64": "arm64"}[arch],
            "npp-plugins": list(entries)}


OTHER_PLUGIN = {
    "folder-name": "OtherPlugin", "display-name": "Other Plugin", "version": "2.1", "id": "ab" * 32,
    "repository": "https://example.org/OtherPlugin-2.1.zip", "description": "Somebody else's plugin.",
    "author": "Somebody", "homepage": "https://example.org/OtherPlugin",
}


class CheckReleaseTest(unittest.TestCase):
    def setUp(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        self.r = Releases(tmp.name)

    def assert_verdicts(self, code, out, list_verdict, our_verdict, fault):
        """Both verdicts, the exit status they make, and a FAIL line holding `fault` (no FAIL
        line at all when it is None)."""
        shown = out[-4000:]  # a table's worth: a 100,000-deep list would be all brackets
        self.assertEqual(verdicts(out), (list_verdict, our_verdict), shown)
        self.assertEqual(code, 0 if (list_verdict, our_verdict) == (ACCEPTED, ACCEPTED) else 1, shown)
        fails = [l for l in out.splitlines() if ": FAIL: " in l]
        if fault is None:
            self.assertEqual(fails, [], shown)
        else:
            self.assertTrue(any(fault in l for l in fails), "no FAIL line holds %r:\n%s" % (fault, shown))

    def test_sums_cover_the_zips_the_entries_and_the_build_record(self):
        with open(os.path.join(DIST, "SHA256SUMS"), encoding="ascii") as f:
            names = sorted(line.split()[1] for line in f)
        self.assertEqual(names, sorted(["Quorvel-%s-%s.zip" % (VERSION, a) for a in ARCHES] + ["plugin-list-%s.json" % a for a in ARCHES]
                                       + ["Quorvel-%s.buildinfo" % VERSION]))
        result = subprocess.run(["sha256sum", "-c", "SHA256SUMS"], cwd=DIST, capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        with open(os.path.join(DIST, "Quorvel-%s.buildinfo" % VERSION), encoding="utf-8") as f:
            record = f.read()
        for needed in ("Commit: ", "Source-Date-Epoch: ", "Zig-Archive-SHA256: ", "Zlib-Runtime: ",
                       "Windres-Preprocessors: i686-w64-mingw32-gcc-posix = /", " c++abi.lib,", " compiler_rt.lib,",
                       " g++-mingw-w64-i686-posix (= ", " binutils-mingw-w64-x86-64 (= ", " mingw-w64-common (= ",
                       " python3.11 (= ", " zlib1g"):
            self.assertIn(needed, record)
        # Zig's runtime libraries by name only: their bytes hold the build's path and a random
        # name, so two builds of one release would never agree on them.
        runtime = [l for l in record.splitlines() if l.startswith("Zig-Runtime-Libraries: ")]
        self.assertEqual(len(runtime), 1)
        self.assertNotRegex(record, r"\b[0-9a-f]{64}  \S+\.lib\b")
        self.assertNotIn("(not installed)", record)
        self.assertNotIn("(no arm64 link inputs", record)
        # The Zig binary's hash is measured from the file, not copied from set-up's pin.
        zig = os.path.join(TOP, "build", "third_party", "zig-0.11.0", "zig")
        with open(zig, "rb") as f:
            self.assertIn("Zig-Binary-SHA256: %s\n" % hashlib.sha256(f.read()).hexdigest(), record)

    def test_the_version_is_one_in_the_project_the_changelog_and_the_entries(self):
        with open(os.path.join(TOP, "CHANGELOG.md"), encoding="utf-8") as f:
            changelog = f.read()
        releases = re.findall(r"^## \[([0-9.]+)\] - (\d{4}-\d{2}-\d{2})$", changelog, re.M)
        self.assertTrue(releases, "CHANGELOG.md names no release as '## [X.Y.Z] - YYYY-MM-DD'")
        self.assertEqual(releases[0][0], VERSION, "the CHANGELOG's newest release is not the project's version")
        self.assertEqual(releases, sorted(releases, key=lambda r: r[1], reverse=True), "releases out of date order")
        # Each release's link points at what exists: the record in the tree, not a tag.
        links = dict(re.findall(r"^\[([^\]]+)\]: (\S+)$", changelog, re.M))
        self.assertEqual({v for v, _ in releases}, set(links) - {"Unreleased"}, "a release without its link")
        for version, target in links.items():
            self.assertEqual(target, "releases.json", version)
        self.assertTrue(os.path.isfile(os.path.join(TOP, "releases.json")))
        for arch in ARCHES:
            entry = self.r.entry(arch)
            self.assertEqual(entry["version"], VERSION, arch)
            self.assertTrue(entry["repository"].endswith("/v%s/Quorvel-%s-%s.zip" % (VERSION, VERSION, arch)),
                            entry["repository"])

    def test_each_zip_holds_the_dll_and_the_notices(self):
        for arch in ARCHES:
            with zipfile.ZipFile(self.r.zip_path(arch)) as z:
                self.assertEqual(z.namelist(), ["Quorvel.dll"] + list(NOTICES), arch)
                for name in NOTICES:
                    with open(os.path.join(TOP, name), "rb") as f:
                        self.assertEqual(z.read(name), f.read(), "%s in the %s zip" % (name, arch))

    def test_the_version_comes_from_the_version_resource(self):
        for arch in ARCHES:
            image = pe.load(with_decoy_version(self.r.dll(arch)))
            self.assertEqual(pe.file_version(image), VERSION + ".0", arch)
            shipped = pe.load(self.r.dll(arch))
            self.assertEqual(shipped.OPTIONAL_HEADER.CheckSum, shipped.generate_checksum(), arch)

    def test_cases_against_both_verdicts(self):
        r = self.r
        x64, x86 = r.zip_path("x64"), r.zip_path("x86")
        dll64 = r.dll("x64")
        nested, _ = r.zip([("Quorvel/Quorvel.dll", r.dll("x86"))])
        notices = r.notices()
        extra, _ = r.zip([("Quorvel.dll", dll64)] + notices + [("readme.txt", b"read me")])
        twice, _ = r.zip([("Quorvel.dll", dll64), ("QUORVEL.DLL", dll64)] + notices)
        decoy, _ = r.zip([("Quorvel.dll", with_decoy_version(dll64))] + notices)
        bare, _ = r.zip([("Quorvel.dll", dll64)])
        notices_twice, _ = r.zip([("Quorvel.dll", dll64)] + notices + notices[:1])
        # The same name twice, an x86 DLL first: the validator takes the first.
        same_name, _ = r.zip([("Quorvel.dll", r.dll("x86")), ("Quorvel.dll", dll64)] + notices)
        image = pe.load(dll64)
        reloc = next(s for s in image.sections if s.Name.rstrip(b"\0") == b".reloc")
        no_reloc, _ = r.zip([("Quorvel.dll", dll64[:reloc.PointerToRawData])] + notices)
        byte_short, _ = r.zip([("Quorvel.dll", dll64[:-1])] + notices)
        english = 'LANGUAGE 0x09, 0x01'
        languages = with_checksum(dll_with_versions(r.tmp, [
            ('LANGUAGE 0x07, 0x01', 1, "9, 9, 9, 9"), (english, 1, RC_VERSION)]))
        two_languages, _ = r.zip([("Quorvel.dll", languages)] + notices)
        second_id, _ = r.zip([("Quorvel.dll", with_checksum(dll_with_versions(r.tmp, [(english, 2, RC_VERSION)])))]
                             + notices)
        key = dll_with_versions(r.tmp, [(english, 1, RC_VERSION)])
        other_key = with_checksum(key.replace("VS_VERSION_INFO".encode("utf-16-le"), "VS_VERSION_INFX".encode("utf-16-le")))
        self.assertNotEqual(other_key, with_checksum(key))
        renamed_key, _ = r.zip([("Quorvel.dll", other_key)] + notices)
        lower_case_list = list_of("x64", OTHER_PLUGIN, dict(r.entry("x64"), **{"folder-name": "quorvel"}))
        upper_case_list = list_of("x64", dict(r.entry("x64"), **{"folder-name": "QUORVEL"}))
        upper = r.entry("x64")
        upper["id"] = upper["id"].upper()
        wrong_hash = r.entry("x64")
        wrong_hash["id"] = wrong_hash["id"][:-1] + ("0" if wrong_hash["id"][-1] != "0" else "1")

        cases = [
            # name, document, zip, arch, list's verdict, ours, a text a FAIL line must hold
            ("wrong hash", wrong_hash, x64, "x64", REFUSED, ACCEPTED, "the zip's SHA-256"),
            ("the DLL in a subfolder", r.entry_for("x86", nested), nested, "x86", REFUSED, REFUSED,
             "no Quorvel.dll in the zip"),
            ("version mismatch", r.entry_for("arm64", r.zip_path("arm64"), version="9.9.9"), r.zip_path("arm64"),
             "arm64", REFUSED, ACCEPTED, "FILEVERSION %s.0 against the version '9.9.9'" % VERSION),
            ("a DLL of another architecture", r.entry_for("x86", x64), x64, "x86", ACCEPTED, REFUSED,
             "the DLL is for x64, the release for x86"),
            ("an upper-case id", upper, x64, "x64", ACCEPTED, ACCEPTED, None),
            ("the optional fields, well formed",
             r.entry_for("x64", x64, npp_compatible_versions="[8.0,]", old_versions_compatibility="[,0.9][,8.4]"),
             x64, "x64", ACCEPTED, ACCEPTED, None),
            ("an optional field out of its format", r.entry_for("x64", x64, npp_compatible_versions="8.x"), x64,
             "x64", REFUSED, ACCEPTED, "npp-compatible-versions: '8.x' does not match"),
            ("a field the list does not name", r.entry_for("x64", x64, x_changelog="fixes"), x64, "x64", ACCEPTED,
             ACCEPTED, None),
            ("a leading zero", r.entry_for("x64", x64, version="0" + VERSION), x64, "x64", REFUSED, ACCEPTED,
             "padded: '0%s.0'" % VERSION),
            ("a trailing line end", r.entry_for("x64", x64, version=VERSION + "\n"), x64, "x64", REFUSED, ACCEPTED,
             "padded: '%s\\n.0'" % VERSION),
            # The editor skips an entry without one of the texts it reads.
            ("five parts and no homepage", r.entry_for("x64", x64, version=VERSION + ".0.0", homepage=None), x64, "x64",
             REFUSED, REFUSED, "'homepage' is a required property"),
            ("another file beside the DLL", r.entry_for("x64", extra), extra, "x64", ACCEPTED, REFUSED,
             "it also holds readme.txt"),
            ("the DLL without the notices", r.entry_for("x64", bare), bare, "x64", ACCEPTED, REFUSED,
             "it lacks LICENSE, THIRD-PARTY-NOTICES"),
            ("a notice twice", r.entry_for("x64", notices_twice), notices_twice, "x64", ACCEPTED, REFUSED,
             "it also holds LICENSE"),
            ("two entries named Quorvel.dll, an x86 one first", r.entry_for("x64", same_name), same_name, "x64",
             ACCEPTED, REFUSED, "it also holds Quorvel.dll"),
            ("a DLL whose last section (.reloc) is cut off", r.entry_for("x64", no_reloc), no_reloc, "x64", ACCEPTED,
             REFUSED, "it ends inside .reloc"),
            ("a DLL one byte short", r.entry_for("x64", byte_short), byte_short, "x64", ACCEPTED, REFUSED,
             "it ends inside .reloc"),
            ("versions 9.9.9.9 in 0x407 and the release's in 0x409", r.entry_for("x64", two_languages), two_languages,
             "x64", ACCEPTED, REFUSED, "FAIL: the version resource's languages agree (0x0407: 9.9.9.9"),
            # A DLL built here under the release's version is not the one releases.json records.
            ("the version resource under id 2", r.entry_for("x64", second_id), second_id, "x64", REFUSED, REFUSED,
             "no version resource that GetFileVersionInfo reads"),
            ("the version block's key spelled VS_VERSION_INFX", r.entry_for("x64", renamed_key), renamed_key, "x64",
             ACCEPTED, REFUSED, "the DLL is the x64 DLL releases.json records for %s" % VERSION),
            ("a repository that is a bare file name", r.entry_for("x64", x64, repository="Quorvel-%s-x64.zip" % VERSION), x64,
             "x64", REFUSED, REFUSED, "is an http(s) address with a host"),
            ("an ftp:// repository", r.entry_for("x64", x64, repository="ftp://example.org/Quorvel-%s-x64.zip" % VERSION), x64,
             "x64", REFUSED, REFUSED, "is an http(s) address with a host"),
            ("the x86 zip's address in the x64 entry",
             r.entry_for("x64", x64, repository=r.entry("x86")["repository"]), x64, "x64", ACCEPTED, REFUSED,
             "names the zip 'Quorvel-%s-x64.zip'" % VERSION),
            ("a list whose folder-name is quorvel", lower_case_list, x64, "x64", ACCEPTED, REFUSED,
             "the entry's folder-name 'quorvel' is 'Quorvel'"),
            ("a list whose folder-name is QUORVEL", upper_case_list, x64, "x64", ACCEPTED, REFUSED,
             "the entry's folder-name 'QUORVEL' is 'Quorvel'"),
            ("two DLLs whose names differ in case", r.entry_for("x64", twice), twice, "x64", ACCEPTED, REFUSED,
             "on Windows these unpack to one file"),
            ("a decoy 9.9.9.9 outside the version resource", r.entry_for("x64", decoy, version="9.9.9.9"), decoy,
             "x64", REFUSED, ACCEPTED, "FILEVERSION %s.0 against the version '9.9.9.9'" % VERSION),
            ("the same decoy, entry at the real version", r.entry_for("x64", decoy), decoy, "x64", ACCEPTED, REFUSED,
             "the DLL is the x64 DLL releases.json records for %s" % VERSION),
            ("ours beside another plugin in a list", list_of("x64", OTHER_PLUGIN, r.entry("x64")), x64, "x64",
             ACCEPTED, ACCEPTED, None),
            ("ours beside an entry with the same folder-name",
             list_of("x64", r.entry("x64"), dict(OTHER_PLUGIN, **{"folder-name": "Quorvel"})), x64, "x64", REFUSED,
             REFUSED, "two entries have the folder-name \"Quorvel\""),
            ("a list for another architecture", list_of("x86", r.entry("x64")), x64, "x64", ACCEPTED, REFUSED,
             "the list is for arch '32'"),
            ("a list that is not the list", dict(list_of("x64", r.entry("x64")), name="plugins"), x64, "x64",
             REFUSED, ACCEPTED, "name: 'plugins' is not one of"),
        ]
        cases += [("the packaged %s release" % a, r.entry(a), r.zip_path(a), a, ACCEPTED, ACCEPTED, None)
                  for a in ARCHES]
        for name, document, zip_path, arch, list_verdict, our_verdict, fault in cases:
            with self.subTest(name):
                code, out = run_check(r.write("list.json", json.dumps(document)), zip_path, arch)
                self.assert_verdicts(code, out, list_verdict, our_verdict, fault)

    def test_hostile_inputs_against_both_verdicts(self):
        # Each input an attacker or a careless tool could give, with the verdict the list's
        # validator gives and ours; each answered in under 5 s, with no traceback.
        r = self.r
        x64 = r.zip_path("x64")
        dll64, notices = r.dll("x64"), r.notices()
        with open(x64, "rb") as f:
            release = f.read()
        evil = r.dll("x86")
        other_files = [("Quorvel.dll", evil)] + notices
        two_dirs = r.write("two-directories.zip", with_two_directories(release, zip_bytes(other_files, r.stamp())))
        prefixed = r.write("prefixed.zip", bytes(4096) + release)
        appended = r.write("appended.zip", release + b"trailing bytes")
        bzip2, _ = r.other_zip([("Quorvel.dll", dll64)] + notices, zipfile.ZIP_BZIP2)
        another_tool, _ = r.other_zip([("Quorvel.dll", dll64)] + notices)
        reordered, _ = r.zip(notices + [("Quorvel.dll", dll64)])

        def built(resources, ids=None):
            dll = with_checksum(dll_with_versions(r.tmp, resources))
            return r.zip([("Quorvel.dll", with_language_ids(dll, ids) if ids else dll)] + notices)[0]
        sub_07_09 = built([("LANGUAGE 0x07, 0x00", 1, "9, 9, 9, 9"), ("LANGUAGE 0x09, 0x00", 1, RC_VERSION)])
        sub_09_07 = built([("LANGUAGE 0x07, 0x00", 1, RC_VERSION), ("LANGUAGE 0x09, 0x00", 1, "9, 9, 9, 9")])
        unsorted = built([("LANGUAGE 0x00, 0x00", 1, RC_VERSION), ("LANGUAGE 0x09, 0x01", 1, "9, 9, 9, 9")],
                         [0x0409, 0x0000])
        thrice = built([("LANGUAGE 0x07, 0x01", 1, "9, 9, 9, 9"), ("LANGUAGE 0x09, 0x01", 1, RC_VERSION),
                        ("LANGUAGE 0x0C, 0x01", 1, "8, 8, 8, 8")], [0x0409, 0x0409, 0x0409])

        def named(folder):
            path, _ = r.zip([(folder + ".dll", dll64)] + notices)
            return r.entry_for("x64", path, folder_name=folder), path
        evil_name, evil_zip = named("Evil")
        omicron_name, omicron_zip = named("Qu\u03bfrvel")
        parent_name, parent_zip = named("../Quorvel")
        sub_name, sub_zip = named("sub/Quorvel")

        exe = bytearray(dll64)
        image = pe.load(dll64)
        struct.pack_into("<H", exe, image.FILE_HEADER.get_file_offset() + 18,
                         image.FILE_HEADER.Characteristics & ~pe.IMAGE_FILE_DLL)
        exe_zip, _ = r.zip([("Quorvel.dll", with_checksum(exe))] + notices)
        bare_dll, _ = r.zip([("Quorvel.dll", dll_without_exports(r.tmp))] + notices)
        many_path = r.write("many.zip", b"")
        with zipfile.ZipFile(many_path, "w") as z:
            for name, data in [("Quorvel.dll", dll64)] + notices:
                z.writestr(name, data)
            for _ in range(160000):
                z.writestr("LICENSE", b"")
        fifo = os.path.join(r.tmp, "fifo")
        os.mkfifo(fifo)

        base = r.entry("x64")["repository"].rsplit("/", 1)[0]
        zip_name = os.path.basename(x64)
        second = dict(r.entry("x64"), **{"folder-name": "QUORVEL", "display-name": "Quorvel again",
                                         "repository": base + "/again/" + zip_name})
        entry_text = json.dumps(r.entry("x64"), indent=4)
        wrong_id = r.entry("x64")["id"][:-1] + ("0" if r.entry("x64")["id"][-1] != "0" else "1")

        def text(document):
            return document if isinstance(document, str) else json.dumps(document)
        cases = [
            # name, document (text or object), zip, list's verdict, ours, a text a FAIL line must hold
            ("two central directories, another DLL behind the end record's offset", r.entry_for("x64", two_dirs),
             two_dirs, ACCEPTED, REFUSED, "the zip is byte for byte the one package.py writes"),
            ("4 KiB before the zip", r.entry_for("x64", prefixed), prefixed, ACCEPTED, REFUSED,
             "it has 4096 bytes before its first entry"),
            ("bytes after the end record", r.entry_for("x64", appended), appended, ACCEPTED, REFUSED,
             "bytes after its end record"),
            ("a bzip2-compressed DLL", r.entry_for("x64", bzip2), bzip2, ACCEPTED, REFUSED,
             "the local header of entry 1 (Quorvel.dll), its version needed"),
            ("the three files written by another zip tool", r.entry_for("x64", another_tool), another_tool,
             ACCEPTED, REFUSED, "it differs from the release's form at byte"),
            ("the three files in another order", r.entry_for("x64", reordered), reordered, ACCEPTED, REFUSED,
             "the zip is byte for byte the one package.py writes"),
            ("versions in 0x0007 and 0x0009, the release's in 0x0009", r.entry_for("x64", sub_07_09), sub_07_09,
             ACCEPTED, REFUSED, "Windows reads %s.0" % VERSION),
            ("versions in 0x0007 and 0x0009, the release's in 0x0007", r.entry_for("x64", sub_09_07), sub_09_07,
             REFUSED, REFUSED, "FILEVERSION 9.9.9.9 against the version"),
            ("0x0409 before 0x0000, out of order", r.entry_for("x64", unsorted), unsorted, ACCEPTED, REFUSED,
             "the version resource's languages agree"),
            ("three entries of one language", r.entry_for("x64", thrice), thrice, ACCEPTED, REFUSED,
             "the version resource's languages agree"),
            ("folder-name Evil with Evil.dll", evil_name, evil_zip, ACCEPTED, REFUSED,
             "the entry's folder-name 'Evil' is 'Quorvel'"),
            ("folder-name with a Greek omicron", omicron_name, omicron_zip, ACCEPTED, REFUSED,
             "the entry's folder-name 'Qu\u03bfrvel' is 'Quorvel'"),
            ("folder-name ../Quorvel with ../Quorvel.dll", parent_name, parent_zip, ACCEPTED, REFUSED,
             "the entry's folder-name '../Quorvel' is 'Quorvel'"),
            ("folder-name sub/Quorvel with sub/Quorvel.dll", sub_name, sub_zip, ACCEPTED, REFUSED,
             "the entry's folder-name 'sub/Quorvel' is 'Quorvel'"),
            ("Quorvel, then QUORVEL, both sound", list_of("x64", r.entry("x64"), second), x64, ACCEPTED, REFUSED,
             "one entry for the folder Quorvel as Windows names folders: in any case, without trailing dots or spaces, "
             "up to a NUL (it holds 2)"),
            ("Quorvel, then QUORVEL with a wrong id", list_of("x64", r.entry("x64"), dict(second, id=wrong_id)), x64,
             REFUSED, REFUSED, "against the entry's id %s" % wrong_id),
            ("an address with %3F", r.entry_for("x64", x64, repository=base + "/x%3F/" + zip_name), x64, ACCEPTED,
             REFUSED, "the repository's last path segment 'x', unquoted"),
            ("an address with %23", r.entry_for("x64", x64, repository=base + "/x%23/" + zip_name), x64, ACCEPTED,
             REFUSED, "the repository's last path segment 'x', unquoted"),
            ("an address with %2F", r.entry_for("x64", x64, repository=base + "/x%2F" + zip_name), x64, ACCEPTED,
             ACCEPTED, None),
            ("NaN", entry_text[:-2] + ',\n    "x-note": NaN\n}', x64, ACCEPTED, REFUSED, "NaN is not JSON"),
            ("a lone surrogate", entry_text.replace('"author": "', '"author": "\\ud800'), x64, ACCEPTED, REFUSED,
             "half a UTF-16 surrogate pair"),
            ("an id given twice", entry_text.replace('"id": ', '"id": "%s",\n    "id": ' % wrong_id), x64, ACCEPTED,
             REFUSED, "the key 'id' appears twice"),
            ("a byte order mark", "\ufeff" + entry_text, x64, REFUSED, REFUSED, "byte order mark"),
            ("100,000 levels of nesting", entry_text[:-2] + ',\n    "x": ' + "[" * 100000 + "]" * 100000 + "\n}", x64,
             REFUSED, REFUSED, "nests deeper than Python's json can read"),
            ("an image marked EXE", r.entry_for("x64", exe_zip), exe_zip, ACCEPTED, REFUSED,
             "the image is marked as a DLL"),
            ("the version but none of the six exports", r.entry_for("x64", bare_dll), bare_dll, ACCEPTED, REFUSED,
             "it exports exactly the six plugin functions (it exports quorvel_stub)"),
            ("160,000 entries named LICENSE", r.entry_for("x64", many_path), many_path, ACCEPTED, REFUSED,
             "it holds 160003 entries"),
            ("/dev/zero as the zip", r.entry("x64"), "/dev/zero", REFUSED, REFUSED, "/dev/zero is not a regular file"),
            ("a FIFO as the zip", r.entry("x64"), fifo, REFUSED, REFUSED, "fifo is not a regular file"),
        ]
        for name, document, zip_path, list_verdict, our_verdict, fault in cases:
            with self.subTest(name):
                began = time.monotonic()
                code, out = run_check(r.write("list.json", text(document)), zip_path, "x64")
                self.assertLess(time.monotonic() - began, 5, out[-2000:])
                self.assertNotIn("Traceback", out)
                self.assert_verdicts(code, out, list_verdict, our_verdict, fault)
        # The list itself can be neither a device nor a FIFO.
        for name, path in (("/dev/zero as the list", "/dev/zero"), ("a FIFO as the list", fifo)):
            with self.subTest(name):
                began = time.monotonic()
                code, out = run_check(path, x64, "x64")
                self.assertLess(time.monotonic() - began, 5, out)
                self.assertEqual((code, verdicts(out)), (1, (REFUSED, REFUSED)), out)
                self.assertIn("is not a regular file", out)

    def test_entries_and_dlls_as_the_editor_and_windows_read_them(self):
        # Each case with the reader whose verdict it is held to: the list's validator (the
        # list's verdict), the editor's JSON library, Windows' folder names and loader, or
        # what the editor and the updater do with an address (ours). Each is answered within
        # 5 s and 1 GiB, without a traceback.
        r = self.r
        x64, x86 = r.zip_path("x64"), r.zip_path("x86")
        dll64, dll86, notices = r.dll("x64"), r.dll("x86"), r.notices()
        entry_text = json.dumps(r.entry("x64"), indent=4)
        base = r.entry("x64")["repository"].rsplit("/", 1)[0]
        zip_name = os.path.basename(x64)

        def zipped(dll, name="Quorvel.dll", files=None):
            return r.zip([(name, dll)] + (notices if files is None else files))[0]

        def beside(folder):
            return list_of("x64", r.entry("x64"), dict(OTHER_PLUGIN, **{"folder-name": folder}))

        def address(text):
            return r.entry_for("x64", x64, repository=text)
        signature = bytearray(dll64)
        at = bytes(signature).index(struct.pack("<I", 0xFEEF04BD))
        signature[at:at + 4] = bytes(4)
        value_length = bytearray(dll64)
        struct.pack_into("<H", value_length, version_block_at(dll64) + 2, 51)
        looping = zipped(with_looping_resource(r.tmp))
        relabelled_32 = zipped(with_header(dll86, Machine=0x8664))
        relabelled_64 = zipped(with_header(dll64, Machine=0x14C))
        arm_as_x64 = zipped(with_header(r.dll("arm64"), Machine=0x8664))
        integrity = zipped(with_header(dll64, DllCharacteristics=dll_characteristics(dll64) | 0x80))
        forwarding = zipped(dll_forwarding(r.tmp))
        delay = zipped(dll_delay_loading(r.tmp))
        lower = zipped(dll64, "quorvel.dll")
        empty_license = zipped(dll64, files=[("LICENSE", b""), notices[1]])
        relocations = zipped(with_relocation_size(dll64, 16_000_000))
        huge_range = r.entry_for("x64", x64, npp_compatible_versions="[" + "1" * 100000 + "x")
        editor, windows, loader, validator = ("the editor's JSON library", "Windows' folder names",
                                              "Windows' loader", "the list's validator")
        updater, resource = "the editor, libcurl and the updater", "GetFileVersionInfoW, under Wine"
        CANNOT = "cannot tell"
        cases = [
            # name, held to, document, zip, arch, the list's verdict, ours, a text a FAIL line must hold
            ("1e400 in another entry", editor,
             json.dumps(list_of("x64", r.entry("x64"), dict(OTHER_PLUGIN, **{"x-size": "N"}))).replace('"N"', "1e400"),
             x64, "x64", ACCEPTED, REFUSED, "number overflow parsing '1e400'"),
            ("a homepage of 5", editor, r.entry_for("x64", x64, homepage=5), x64, "x64", ACCEPTED, REFUSED,
             "homepage is number, not a string"),
            ("a homepage of null", editor, entry_text.replace('"homepage": "https://github.com/quorvel/Quorvel"',
                                                             '"homepage": null'), x64, "x64", ACCEPTED, REFUSED,
             "homepage is null, not a string"),
            ("a description of true", editor, r.entry_for("x64", x64, description=True), x64, "x64", REFUSED, REFUSED,
             "description is boolean, not a string"),
            ("another entry's folder Quorvel.", windows, beside("Quorvel."), x64, "x64", ACCEPTED, REFUSED,
             "up to a NUL (it holds 2)"),
            ("another entry's folder 'Quorvel '", windows, beside("Quorvel "), x64, "x64", ACCEPTED, REFUSED,
             "up to a NUL (it holds 2)"),
            ("another entry's folder Quorvel, NUL, x", windows, beside("Quorvel\0x"), x64, "x64", ACCEPTED, REFUSED,
             "up to a NUL (it holds 2)"),
            ("a TAB in the address", updater, address(base + "/a\tb/" + zip_name), x64, "x64", ACCEPTED, REFUSED,
             "holds '\\t'"),
            ("a line end in the address", updater, address(base + "/a\nb/" + zip_name), x64, "x64", ACCEPTED, REFUSED,
             "holds '\\n'"),
            ("blanks before the address", updater, address("  " + base + "/" + zip_name), x64, "x64", ACCEPTED, REFUSED,
             "holds ' ' at 0"),
            ("a space in the address", updater, address(base + "/a b/" + zip_name), x64, "x64", ACCEPTED, REFUSED,
             "holds ' '"),
            ("a quote in the address", updater, address(base + "/a'b/" + zip_name), x64, "x64", ACCEPTED, REFUSED,
             "holds \"'\""),
            ("a letter beyond ASCII in the address", updater, address(base + "/caf\u00e9/" + zip_name), x64, "x64",
             ACCEPTED, REFUSED, "holds '\u00e9'"),
            ("port 99999", updater, address(base.replace("github.com", "github.com:99999") + "/" + zip_name), x64, "x64",
             ACCEPTED, REFUSED, "its port 99999 is not one from 1 to 65535"),
            ("the fixed file info's signature zeroed", resource, r.entry_for("x64", zipped(with_checksum(signature))),
             None, "x64", CANNOT, REFUSED, "the version resource is not in the form a resource compiler writes"),
            ("a value length of 51", resource, r.entry_for("x64", zipped(with_checksum(value_length))), None, "x64",
             CANNOT, REFUSED, "the version resource is not in the form a resource compiler writes"),
            ("a resource directory entry that loops", resource, r.entry_for("x64", looping), looping, "x64", CANNOT,
             REFUSED, "the version resource is not in the form a resource compiler writes"),
            ("FORCE_INTEGRITY, unsigned", loader, r.entry_for("x64", integrity), integrity, "x64", ACCEPTED, REFUSED,
             "FORCE_INTEGRITY"),
            ("a PE32 image labelled AMD64", loader, r.entry_for("x64", relabelled_32), relabelled_32, "x64", ACCEPTED,
             REFUSED, "its optional header is 0x10b (PE32), where an x64 image's is 0x20b"),
            ("a PE32+ image labelled i386", loader, r.entry_for("x86", relabelled_64), relabelled_64, "x86", ACCEPTED,
             REFUSED, "its optional header is 0x20b (PE32+), where an x86 image's is 0x10b"),
            ("the arm64 DLL labelled AMD64", loader, r.entry_for("x64", arm_as_x64), arm_as_x64, "x64", ACCEPTED,
             REFUSED, "the DLL is the x64 DLL releases.json records"),
            ("six exports forwarded elsewhere", loader, r.entry_for("x64", forwarding), forwarding, "x64", REFUSED,
             REFUSED, "it forwards exports elsewhere: beNotified"),
            ("a DLL delay-loading one of another's", loader, r.entry_for("x64", delay), delay, "x64", REFUSED, REFUSED,
             "it delay-loads DLLs that are not Windows' own: Elsewhere.dll"),
            ("the DLL named quorvel.dll", loader, r.entry_for("x64", lower), lower, "x64", ACCEPTED, REFUSED,
             "exactly 'Quorvel.dll'"),
            ("an empty LICENSE", validator, r.entry_for("x64", empty_license), empty_license, "x64", ACCEPTED, REFUSED,
             "the zip's LICENSE is the checkout's, byte for byte (0 bytes"),
            ("npp-compatible-versions of 100,000 digits and a letter", validator, huge_range, x64, "x64", REFUSED,
             REFUSED, "is a text of 100002 characters"),
            ("a DLL whose relocations would take 16 MB", loader, r.entry_for("x64", relocations), relocations, "x64",
             REFUSED, REFUSED, "its relocations take 16000000 bytes"),
        ]
        for name, held_to, document, zip_path, arch, list_verdict, our_verdict, fault in cases:
            with self.subTest("%s (held to %s)" % (name, held_to)):
                if zip_path is None:
                    zip_path = self._zip_of(document)
                text = document if isinstance(document, str) else json.dumps(document)
                began = time.monotonic()
                code, out = run_check(r.write("list.json", text), zip_path, arch)
                self.assertLess(time.monotonic() - began, 5, out[-2000:])
                self.assertNotIn("Traceback", out)
                if list_verdict == CANNOT:
                    self.assertTrue(verdicts(out)[0].startswith("cannot tell what Windows reads"), out[-3000:])
                    self.assertEqual(verdicts(out)[1], our_verdict, out[-3000:])
                    self.assertEqual(code, 1)
                    self.assertTrue(any(fault in l for l in out.splitlines() if ": FAIL: " in l), out[-3000:])
                else:
                    self.assert_verdicts(code, out, list_verdict, our_verdict, fault)
        # check-dll.sh, the packaging gate, holds the DLLs to the same loader's view.
        for name, dll, says in (("forwarded exports", dll_forwarding(r.tmp), "it forwards exports"),
                                ("a delay-load of another's DLL", dll_delay_loading(r.tmp), "it delay-loads DLLs"),
                                ("FORCE_INTEGRITY", with_header(dll64, DllCharacteristics=dll_characteristics(dll64)
                                                                | 0x80), "FORCE_INTEGRITY")):
            with self.subTest("check-dll.sh: " + name):
                folder = os.path.join(r.tmp, "gate-%d" % len(name))
                os.makedirs(folder, exist_ok=True)
                path = os.path.join(folder, "Quorvel.dll")
                with open(path, "wb") as f:
                    f.write(dll)
                result = subprocess.run(["bash", os.path.join(TOP, "tools", "release", "check-dll.sh"), path,
                                         "x86_64", VERSION], capture_output=True, text=True)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn("FAIL: " + says, result.stdout.replace("FAIL: it asks", "FAIL: FORCE_INTEGRITY it asks")
                              if says == "FORCE_INTEGRITY" else result.stdout)

    def _zip_of(self, entry):
        """The zip an entry made with entry_for names, by its id."""
        for name in os.listdir(self.r.tmp):
            path = os.path.join(self.r.tmp, name)
            if name.endswith(".zip") and os.path.isfile(path):
                with open(path, "rb") as f:
                    if hashlib.sha256(f.read()).hexdigest() == entry["id"]:
                        return path
        raise AssertionError("no zip for the entry")

    def test_compare_zip_says_only_where_a_zip_departs(self):
        # Of a zip that is not the release, compare-zip says that it differs and where it
        # first departs from the build's, by byte and the part of the build's zip there;
        # never what it holds or what a reader would unpack from it. Nothing is unpacked, so
        # zips of any size are answered at once.
        r = self.r
        name = os.path.basename(r.zip_path("x64"))
        with open(r.zip_path("x64"), "rb") as f:
            release = f.read()
        other = zip_bytes([("Quorvel.dll", r.dll("x86"))] + r.notices(), r.stamp())
        local = struct.unpack_from("<H", release, 26)[0] + 30  # where entry 1's packed data starts
        changed_dll = bytearray(release)
        changed_dll[local + 40] ^= 0xFF
        extra_in_header = bytearray(release)
        struct.pack_into("<H", extra_in_header, 28, 2)  # a 2-byte extra field in the DLL's local header
        big, _ = r.other_zip([("Quorvel.dll", bytes(17 << 20))])
        many, _ = r.other_zip([("part%d" % k, bytes(15 << 20)) for k in range(5)])
        cases = [
            # name, bytes or a path, the name shown, what the line must say
            ("the release itself", release, name, "identical to the build of test (SHA-256 %s)"
             % hashlib.sha256(release).hexdigest()),
            ("the release renamed", release, "Quorvel (1).zip", "identical to the build of test (as %s)" % name),
            ("two central directories, another DLL behind the end record's offset",
             with_two_directories(release, other), name, "DIFFERS from the build of test: it departs from the build's zip at byte"),
            ("a byte of the DLL's packed data", bytes(changed_dll), name,
             "it departs from the build's zip at byte %d, in the build's packed data of entry 1 (Quorvel.dll)" % (
                 local + 40)),
            ("an extra field in the DLL's local header", bytes(extra_in_header), name,
             "it departs from the build's zip at byte 28, in the build's local header of entry 1 (Quorvel.dll), its extra length"),
            ("bytes after the end record", release + b"more", name, "it has 4 bytes more, after the build's end record"),
            ("cut short", release[:-10], name, "it ends at byte %d, in the build's end record" % (len(release) - 10)),
            ("one entry of 17 MB, renamed", big, "big.zip", "its name is none of the build's zips"),
            ("five of 15 MB, renamed", many, "many.zip", "its name is none of the build's zips"),
        ]
        for what, data, shown, says in cases:
            with self.subTest(what):
                path = data if isinstance(data, str) else r.write("published.zip", data)
                began = time.monotonic()
                result = subprocess.run([sys.executable, COMPARE, path, DIST, "test", shown], capture_output=True,
                                        text=True)
                self.assertLess(time.monotonic() - began, 5)
                self.assertNotIn("Traceback", result.stderr)
                self.assertEqual(result.returncode, 0 if "identical" in says else 1, result.stdout + result.stderr)
                self.assertIn(says, result.stdout)
                for claim in ("holds", "unpack", "byte-identical"):
                    if "identical" not in says:
                        self.assertNotIn(claim, result.stdout, what)

    def test_what_cannot_be_read_is_refused_by_both(self):
        r = self.r
        garbage = r.write("garbage.zip", b"not a zip")
        not_a_dll, _ = r.zip([("Quorvel.dll", b"MZ but nothing more")])
        # The packaged x64 zip with its DLL's deflate data spoilt, and a zip that unpacks to
        # far more than any DLL of ours.
        with open(r.zip_path("x64"), "rb") as f:
            spoilt = bytearray(f.read())
        with zipfile.ZipFile(r.zip_path("x64")) as z:
            info = z.getinfo("Quorvel.dll")
        data_at = info.header_offset + 30 + len(info.filename) + len(info.extra)
        for i in range(data_at + 100, data_at + 200):
            spoilt[i] ^= 0x5A
        corrupt = r.write("corrupt.zip", bytes(spoilt))
        huge, _ = r.zip([("Quorvel.dll", bytes(17 << 20))] + r.notices())
        for name, document, zip_path, why in (
                ("an entry that is not JSON", "{", r.zip_path("x64"), "cannot be read as JSON"),
                ("a zip that is not a zip", json.dumps(r.entry_for("x64", garbage)), garbage, "cannot be read"),
                ("a DLL that is not a PE file", json.dumps(r.entry_for("x64", not_a_dll)), not_a_dll,
                 "is not a DLL that can be read"),
                ("a zip whose deflate data is corrupt", json.dumps(r.entry_for("x64", corrupt)), corrupt,
                 "the zip cannot be read"),
                # Refused by what it declares, before it is unpacked.
                ("a DLL that says it unpacks to 17 MB", json.dumps(r.entry_for("x64", huge)), huge,
                 "says it unpacks to 17825792 bytes")):
            with self.subTest(name):
                code, out = run_check(r.write("entry.json", document), zip_path, "x64")
                self.assertEqual(code, 1, out)
                self.assertNotIn("Traceback", out)
                self.assertIn(why, out)
                self.assertEqual(verdicts(out)[0], REFUSED, out)
                self.assertEqual(verdicts(out)[1], REFUSED, "what was not checked does not pass:\n" + out)


if __name__ == "__main__":
    if len(sys.argv) < 2 or not os.path.isfile(os.path.join(sys.argv[1], "SHA256SUMS")):
        sys.exit("check_release_test.py: give the dist folder that tools/release/package.sh wrote")
    DIST = sys.argv.pop(1)
    unittest.main(verbosity=2)
