#!/usr/bin/python3
"""The fields of a PE file (a DLL) that say when, where or for what it was built, read and
written with pefile (Debian's python3-pefile).

  pe.py show DLL       prints them, one per line
  pe.py loader DLL    says what sets it apart from a DLL the loader takes as ours
  pe.py normalize DLL  sets every time stamp to 0, the CodeView GUID to a hash of the
                       file and the header's CheckSum to the file's, so that the same
                       sources give the same bytes

Imported by tools/release/check-release.py and tools/release/compare-zip.py.
"""
import hashlib
import re
import struct
import sys

import pefile

MACHINES = {0x14C: "x86", 0x8664: "x64", 0xAA64: "arm64"}
_CODEVIEW = 2


class PeError(Exception):
    pass


# Windows loads no image of more sections; a DLL of ours has a few kilobytes of relocations
# and a dozen resource entries. Past these the file is refused, not read on.
SECTIONS_LIMIT = 96
RELOCATIONS_LIMIT = 1 << 20
RESOURCE_ENTRIES_LIMIT = 1024
_DIRECTORIES = [pefile.DIRECTORY_ENTRY[name] for name in (
    "IMAGE_DIRECTORY_ENTRY_EXPORT", "IMAGE_DIRECTORY_ENTRY_IMPORT", "IMAGE_DIRECTORY_ENTRY_RESOURCE",
    "IMAGE_DIRECTORY_ENTRY_DEBUG", "IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT")]


def load(data):
    """The image, its headers and the directories the checks read (the relocations are
    not parsed), within the caps above."""
    try:
        image = pefile.PE(data=bytes(data), fast_load=True)
        if image.FILE_HEADER.NumberOfSections > SECTIONS_LIMIT:
            raise PeError("it has %d sections, more than the %d Windows loads" % (
                image.FILE_HEADER.NumberOfSections, SECTIONS_LIMIT))
        directories = image.OPTIONAL_HEADER.DATA_DIRECTORY
        reloc = pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]
        if len(directories) > reloc and directories[reloc].Size > RELOCATIONS_LIMIT:
            raise PeError("its relocations take %d bytes, more than the %d a DLL of ours could need" % (
                directories[reloc].Size, RELOCATIONS_LIMIT))
        image.parse_data_directories(directories=_DIRECTORIES)
    except pefile.PEFormatError as e:
        raise PeError(str(e)) from None
    entries = _resource_entry_count(image)
    if entries > RESOURCE_ENTRIES_LIMIT:
        raise PeError("it has %d resource entries, more than the %d a DLL of ours could hold" % (
            entries, RESOURCE_ENTRIES_LIMIT))
    return image


def _resource_entry_count(image):
    count = 0
    for directory in _resource_directories(image):
        count += len(directory.entries)
        if count > RESOURCE_ENTRIES_LIMIT:
            break
    return count


def machine(pe):
    return MACHINES.get(pe.FILE_HEADER.Machine, "0x%x" % pe.FILE_HEADER.Machine)


RT_VERSION = 16
VERSION_RESOURCE_ID = 1  # what GetFileVersionInfo asks FindResource for
EN_US = 0x0409


def _by_id(directory, wanted):
    """The entry of a resource directory with the id WANTED, found as Windows finds it: a
    binary search over the id entries, which the format keeps sorted. Entries out of order
    can hide one that is there; a name found twice gives the one the search meets."""
    entries = directory.entries
    low = directory.struct.NumberOfNamedEntries
    high = min(len(entries), low + directory.struct.NumberOfIdEntries) - 1
    while low <= high:
        middle = (low + high) // 2
        found = entries[middle].id
        if found == wanted:
            return entries[middle]
        if found is None or found > wanted:
            high = middle - 1
        else:
            low = middle + 1
    return None


def language_order(user=EN_US):
    """The languages FindResource tries for a version resource, in order, on a machine whose
    user language is USER: neutral, the user's, its primary language, English (United
    States); then the first entry there is."""
    order = []
    for language in (0x0000, user, user & 0x3FF, EN_US):
        if language not in order:
            order.append(language)
    return order


def version_resources(pe):
    """RT_VERSION resource 1 in each of its languages, as (language, FILEVERSION or None), in
    the file's order. The key text is not looked at: GetFileVersionInfo does not."""
    name_entry = _version_entry(pe)
    if name_entry is None:
        return []
    return [(lang.id, _version_of(pe, lang)) for lang in name_entry.directory.entries]


def _version_entry(pe):
    root = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    if root is None:
        return None
    type_entry = _by_id(root, RT_VERSION)
    if type_entry is None or not hasattr(type_entry, "directory"):
        return None
    name_entry = _by_id(type_entry.directory, VERSION_RESOURCE_ID)
    if name_entry is None or not hasattr(name_entry, "directory"):
        return None
    return name_entry


def _version_of(pe, lang_entry):
    data = getattr(lang_entry, "data", None)
    if data is None:
        return None
    return _fixed_file_version(pe.get_data(data.struct.OffsetToData, data.struct.Size))


def _fixed_file_version(block):
    """FILEVERSION of a VS_VERSIONINFO block: its key, whatever it says, then its fixed file
    info at the next 32-bit boundary."""
    if len(block) < 6:
        return None
    value_length = struct.unpack_from("<H", block, 2)[0]
    at = 6
    while at + 1 < len(block) and block[at:at + 2] != b"\0\0":
        at += 2
    at = (at + 2 + 3) & ~3
    if value_length < 52 or at + 52 > len(block):
        return None
    signature, _, ms, ls = struct.unpack_from("<IIII", block, at)
    if signature != 0xFEEF04BD:
        return None
    return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)


CANNOT_TELL = "cannot tell what Windows reads: "


def version_reading(pe, user=EN_US):
    """What GetFileVersionInfo reads as FILEVERSION, as (version, None); (None, why) where
    it surely reads none; (None, "cannot tell ...") where the resource is there but not in
    the form a resource compiler writes, which Windows may read anyway (Wine reads a zeroed
    signature, a value length of 51 and a looping directory)."""
    found = file_version(pe, user)
    odd = [w for w in pe.get_warnings() if "esource" in w]
    if odd:
        return None, CANNOT_TELL + "the resource directory is malformed (%s)" % odd[0][:120]
    short = _short_directory(pe)
    if short is not None:
        return None, CANNOT_TELL + "%s" % short
    name_entry = _version_entry(pe)
    if name_entry is None:
        return None, "there is no version resource that GetFileVersionInfo reads (RT_VERSION 1)"
    for lang in name_entry.directory.entries:
        data = getattr(lang, "data", None)
        block = pe.get_data(data.struct.OffsetToData, data.struct.Size) if data is not None else b""
        form = _block_form(block)
        if form is not None:
            return None, CANNOT_TELL + "the version resource of language 0x%04x %s" % (
                lang.id, form)
    return (found, None) if found is not None else (None, CANNOT_TELL + "the version resource")


def _short_directory(pe):
    """A resource directory of which fewer entries could be read than it lists (pefile stops
    at an entry that loops back, or runs out of the file), in words, or None."""
    for directory in _resource_directories(pe):
        listed = directory.struct.NumberOfNamedEntries + directory.struct.NumberOfIdEntries
        if len(directory.entries) < listed:
            return "the resource directory at 0x%x lists %d entries, of which %d can be read (one loops or is cut)" % (
                directory.struct.get_file_offset(), listed, len(directory.entries))
    return None


def _block_form(block):
    """Where a VS_VERSIONINFO block departs from the form resource compilers write, or None."""
    if len(block) < 6:
        return "is %d bytes long" % len(block)
    length, value_length = struct.unpack_from("<HH", block, 0)
    at = 6
    while at + 1 < len(block) and block[at:at + 2] != b"\0\0":
        at += 2
    at = (at + 2 + 3) & ~3
    if value_length != 52:
        return "gives its fixed file info a length of %d, not 52" % value_length
    if at + 52 > len(block) or length > len(block):
        return "is cut short"
    if struct.unpack_from("<I", block, at)[0] != 0xFEEF04BD:
        return "has the fixed file info signature 0x%08x, not 0xfeef04bd" % struct.unpack_from("<I", block, at)[0]
    return None


def file_version(pe, user=EN_US):
    """FILEVERSION as GetFileVersionInfo reads it on a machine whose user language is USER:
    the type, the id and each language of language_order found by Windows' binary search,
    else the first language entry."""
    name_entry = _version_entry(pe)
    if name_entry is None:
        return None
    for language in language_order(user):
        found = _by_id(name_entry.directory, language)
        if found is not None and hasattr(found, "data"):
            return _version_of(pe, found)
    first = next((e for e in name_entry.directory.entries if hasattr(e, "data")), None)
    return _version_of(pe, first) if first is not None else None


IMAGE_FILE_DLL = 0x2000
PLUGIN_EXPORTS = ("beNotified", "getFuncsArray", "getName", "isUnicode", "messageProc", "setInfo")
SYSTEM_IMPORTS = re.compile(
    r"^(KERNEL32|USER32|GDI32|COMCTL32|SHELL32|ADVAPI32|msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]+)\.dll$", re.I)


def is_dll(pe):
    return bool(pe.FILE_HEADER.Characteristics & IMAGE_FILE_DLL)


def exports(pe):
    """The names the DLL exports, sorted; unnamed exports as #ordinal."""
    directory = getattr(pe, "DIRECTORY_ENTRY_EXPORT", None)
    if directory is None:
        return []
    return sorted(s.name.decode("ascii", "replace") if s.name else "#%d" % s.ordinal for s in directory.symbols)


def imports(pe):
    """The DLLs it imports from, in the file's order (delay-loads: loader_problems)."""
    return [d.dll.decode("ascii", "replace") for d in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])]


def delay_loads(pe):
    return [d.dll.decode("ascii", "replace") for d in getattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT", [])]


DLL_NAME = "Quorvel.dll"
_MAGIC = {"x86": 0x10B, "x64": 0x20B, "arm64": 0x20B}  # PE32, PE32+
_FORCE_INTEGRITY = 0x0080


def loader_problems(pe):
    """What sets the image apart from one Windows' loader takes as the plugin's DLL, as
    sentences: the one list check-dll.sh and check-release.py both hold a DLL to."""
    problems = []
    arch = machine(pe)
    magic = pe.OPTIONAL_HEADER.Magic
    if arch in _MAGIC and magic != _MAGIC[arch]:
        problems.append("its optional header is 0x%x (%s), where an %s image's is 0x%x" % (
            magic, "PE32" if magic == 0x10B else "PE32+" if magic == 0x20B else "neither PE32 nor PE32+", arch,
            _MAGIC[arch]))
    security = pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_SECURITY"]
    directories = pe.OPTIONAL_HEADER.DATA_DIRECTORY
    signed = len(directories) > security and directories[security].Size > 0
    if pe.OPTIONAL_HEADER.DllCharacteristics & _FORCE_INTEGRITY and not signed:
        problems.append("it asks for its signature to be checked (FORCE_INTEGRITY) and carries none: Windows "
                        "refuses to load it")
    directory = getattr(pe, "DIRECTORY_ENTRY_EXPORT", None)
    if directory is not None:
        forwarded = [s.name.decode("ascii", "replace") if s.name else "#%d" % s.ordinal
                     for s in directory.symbols if s.forwarder]
        if forwarded:
            problems.append("it forwards exports elsewhere: %s" % ", ".join(forwarded[:6]))
        name = directory.name.decode("ascii", "replace") if directory.name else ""
        if name != DLL_NAME:
            problems.append("its export directory names it %r, not %r" % (name, DLL_NAME))
    foreign = [d for d in delay_loads(pe) if not SYSTEM_IMPORTS.match(d)]
    if foreign:
        problems.append("it delay-loads DLLs that are not Windows' own: %s" % ", ".join(foreign))
    return problems


def raw_data_missing(pe, size):
    """The sections whose raw data runs past a file of `size` bytes, by name."""
    return [s.Name.rstrip(b"\0").decode("ascii", "replace") for s in pe.sections
            if s.SizeOfRawData and s.PointerToRawData + s.SizeOfRawData > size]


def _resource_directories(pe):
    """Every resource directory pefile read, root first, depth first, without recursion."""
    root = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    stack = [root] if root is not None else []
    while stack:
        directory = stack.pop()
        yield directory
        stack.extend(reversed([e.directory for e in directory.entries if hasattr(e, "directory")]))


def time_stamped(pe):
    """Every structure with a TimeDateStamp, as (name, structure)."""
    found = [("TimeDateStamp", pe.FILE_HEADER)]
    if hasattr(pe, "DIRECTORY_ENTRY_EXPORT"):
        found.append(("export directory TimeDateStamp", pe.DIRECTORY_ENTRY_EXPORT.struct))
    for directory in _resource_directories(pe):
        s = directory.struct
        found.append(("resource directory TimeDateStamp (at 0x%x)" % s.get_file_offset(), s))
    for i, d in enumerate(getattr(pe, "DIRECTORY_ENTRY_DEBUG", [])):
        found.append(("debug directory entry %d TimeDateStamp" % i, d.struct))
    return found


def codeview_records(pe):
    return [d.entry for d in getattr(pe, "DIRECTORY_ENTRY_DEBUG", [])
            if d.struct.Type == _CODEVIEW and d.entry is not None and getattr(d.entry, "CvSignature", b"") == b"RSDS"]


def _guid(record):
    return record.__pack__()[4:20]  # after the "RSDS" signature


def _set_guid(record, raw):
    record.Signature_Data1 = int.from_bytes(raw[0:4], "little")
    record.Signature_Data2 = int.from_bytes(raw[4:6], "little")
    record.Signature_Data3 = int.from_bytes(raw[6:8], "little")
    record.Signature_Data4 = raw[8]
    record.Signature_Data5 = raw[9]
    record.Signature_Data6 = raw[10:16]


def normalize(data):
    """The bytes with no time stamps, a GUID made from the rest and a correct CheckSum.
    Running it again gives the same bytes."""
    pe = load(data)
    for _, s in time_stamped(pe):
        s.TimeDateStamp = 0
    records = codeview_records(pe)
    for r in records:
        _set_guid(r, bytes(16))
    pe.OPTIONAL_HEADER.CheckSum = 0
    cleared = pe.write()
    if records:
        # The GUID only pairs the DLL with its PDB (not shipped): a hash of the rest does that.
        pe = load(cleared)
        digest = hashlib.sha256(cleared).digest()[:16]
        for r in codeview_records(pe):
            _set_guid(r, digest)
        cleared = pe.write()
    pe = load(cleared)
    pe.OPTIONAL_HEADER.CheckSum = pe.generate_checksum()
    return bytes(pe.write())


def locate(pe, offset):
    """What a file offset belongs to: the innermost header field pefile parsed, else the
    section whose raw data holds it."""
    best = None
    for s in getattr(pe, "__structures__", []):
        start = s.get_file_offset()
        if start <= offset < start + s.sizeof() and (best is None or s.sizeof() < best.sizeof()):
            best = s
    if best is not None:
        rel = offset - best.get_file_offset()
        fields = sorted(best.__field_offsets__.items(), key=lambda kv: kv[1])
        name = best.name
        for field, at in fields:
            if at <= rel:
                name = "%s.%s" % (best.name, field)
        return name
    for section in pe.sections:
        start = section.PointerToRawData
        if start <= offset < start + section.SizeOfRawData:
            return "section %s" % section.Name.rstrip(b"\0").decode("ascii", "replace")
    if offset < pe.OPTIONAL_HEADER.SizeOfHeaders:
        return "the headers' padding"
    return "outside every header and section"


def main(argv):
    if len(argv) == 3 and argv[1] == "loader":
        try:
            with open(argv[2], "rb") as f:
                problems = loader_problems(load(f.read()))
        except (OSError, PeError) as e:
            print("FAIL: %s cannot be read as a PE file: %s" % (argv[2], e))
            return 1
        for p in problems:
            print("FAIL: %s" % p)
        if not problems:
            print("ok: the loader takes it as %s: its header fits its machine, no signature is asked for, no export "
                  "is forwarded, only Windows' own DLLs are delay-loaded" % DLL_NAME)
        return 1 if problems else 0
    if len(argv) != 3 or argv[1] not in ("show", "normalize"):
        sys.stderr.write(__doc__)
        return 2
    path = argv[2]
    try:
        with open(path, "rb") as f:
            data = f.read()
        if argv[1] == "normalize":
            out = normalize(data)
            with open(path, "wb") as f:
                f.write(out)
            return 0
        pe = load(data)
        print("machine: %s" % machine(pe))
        print("FILEVERSION: %s" % file_version(pe))
        print("CheckSum: 0x%08x (computed 0x%08x)" % (pe.OPTIONAL_HEADER.CheckSum, pe.generate_checksum()))
        for name, s in time_stamped(pe):
            print("%s: %d" % (name, s.TimeDateStamp))
        for i, r in enumerate(codeview_records(pe)):
            print("CodeView GUID %d: %s" % (i, _guid(r).hex()))
        return 0
    except (OSError, PeError) as e:
        sys.stderr.write("pe.py: %s: %s\n" % (path, e))
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
