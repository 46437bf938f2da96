#!/usr/bin/env python3
"""The fields of a PE file (a DLL) that say when, where or for what it was built.

  pe.py show DLL       prints them, one per line
  pe.py normalize DLL  sets every time stamp to 0 and the CodeView GUID to a hash of
                       the file, so that the same sources give the same bytes

Imported by tools/check-release for the machine and the FILEVERSION.
"""
import hashlib
import struct
import sys

MACHINES = {0x14C: "x86", 0x8664: "x64", 0xAA64: "arm64"}
_EXPORT, _RESOURCE, _DEBUG = 0, 2, 6
_CODEVIEW = 2
_FIXED_FILE_INFO = struct.pack("<II", 0xFEEF04BD, 0x00010000)


class PeError(Exception):
    pass


class Pe:
    def __init__(self, data):
        self.data = bytearray(data)
        if self.data[:2] != b"MZ":
            raise PeError("not a PE file (no MZ header)")
        self.pe = self._u32(0x3C)
        if self.data[self.pe:self.pe + 4] != b"PE\0\0":
            raise PeError("not a PE file (no PE signature)")
        coff = self.pe + 4
        self.machine = self._u16(coff)
        sections = self._u16(coff + 2)
        self.timestamp_at = coff + 4
        optional_size = self._u16(coff + 16)
        self.optional = coff + 20
        magic = self._u16(self.optional)
        if magic not in (0x10B, 0x20B):
            raise PeError("unknown optional header magic 0x%x" % magic)
        self.checksum_at = self.optional + 64
        dirs = self.optional + (96 if magic == 0x10B else 112)
        count = self._u32(dirs - 4)
        self.directories = [struct.unpack_from("<II", self.data, dirs + 8 * i) for i in range(count)]
        self.sections = []
        table = self.optional + optional_size
        for i in range(sections):
            vsize, va, rawsize, raw = struct.unpack_from("<IIII", self.data, table + 40 * i + 8)
            self.sections.append((va, max(vsize, rawsize), raw))

    def _u16(self, at):
        return struct.unpack_from("<H", self.data, at)[0]

    def _u32(self, at):
        return struct.unpack_from("<I", self.data, at)[0]

    def offset(self, rva):
        for va, size, raw in self.sections:
            if va <= rva < va + size:
                return raw + rva - va
        raise PeError("RVA 0x%x lies in no section" % rva)

    def directory(self, index):
        if index >= len(self.directories) or self.directories[index][0] == 0:
            return None
        return self.directories[index]

    # Every field that holds a time, as (name, file offset).
    def time_fields(self):
        fields = [("TimeDateStamp", self.timestamp_at)]
        export = self.directory(_EXPORT)
        if export:
            fields.append(("export directory TimeDateStamp", self.offset(export[0]) + 4))
        resource = self.directory(_RESOURCE)
        if resource:
            base = self.offset(resource[0])
            pending, seen = [0], set()
            while pending:
                table = pending.pop()
                if table in seen:
                    continue
                seen.add(table)
                fields.append(("resource directory TimeDateStamp (table at +0x%x)" % table, base + table + 4))
                entries = self._u16(base + table + 12) + self._u16(base + table + 14)
                for i in range(entries):
                    target = self._u32(base + table + 16 + 8 * i + 4)
                    if target & 0x80000000:
                        pending.append(target & 0x7FFFFFFF)
        for i, entry in enumerate(self.debug_entries()):
            fields.append(("debug directory entry %d TimeDateStamp" % i, entry + 4))
        return fields

    def debug_entries(self):
        debug = self.directory(_DEBUG)
        if not debug:
            return []
        start = self.offset(debug[0])
        return [start + 28 * i for i in range(debug[1] // 28)]

    def codeview_guids(self):
        guids = []
        for entry in self.debug_entries():
            kind, size, _, raw = struct.unpack_from("<IIII", self.data, entry + 12)
            if kind == _CODEVIEW and size >= 24 and self.data[raw:raw + 4] == b"RSDS":
                guids.append(raw + 4)
        return guids

    def checksum(self):
        return self._u32(self.checksum_at)

    def computed_checksum(self):
        data = bytes(self.data[:self.checksum_at]) + b"\0\0\0\0" + bytes(self.data[self.checksum_at + 4:])
        if len(data) % 2:
            data += b"\0"
        total = 0
        for (word,) in struct.iter_unpack("<H", data):
            total += word
            total = (total & 0xFFFF) + (total >> 16)
        total = (total & 0xFFFF) + (total >> 16)
        return (total + len(self.data)) & 0xFFFFFFFF

    def file_version(self):
        at = self.data.find(_FIXED_FILE_INFO)
        if at < 0:
            return None
        ms, ls = struct.unpack_from("<II", self.data, at + 8)
        return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)

    def normalize(self):
        for _, at in self.time_fields():
            struct.pack_into("<I", self.data, at, 0)
        guids = self.codeview_guids()
        for at in guids:
            self.data[at:at + 16] = b"\0" * 16
        if guids:
            # The GUID only pairs the DLL with its PDB (not shipped): a hash of the rest does that.
            digest = hashlib.sha256(self.data).digest()[:16]
            for at in guids:
                self.data[at:at + 16] = digest
        if self.checksum() != 0:
            struct.pack_into("<I", self.data, self.checksum_at, self.computed_checksum())


def main(argv):
    if len(argv) != 3 or argv[1] not in ("show", "normalize"):
        sys.stderr.write(__doc__)
        return 2
    path = argv[2]
    try:
        with open(path, "rb") as f:
            pe = Pe(f.read())
        if argv[1] == "normalize":
            pe.normalize()
            with open(path, "wb") as f:
                f.write(pe.data)
            return 0
        print("machine: %s" % MACHINES.get(pe.machine, "0x%x" % pe.machine))
        print("FILEVERSION: %s" % pe.file_version())
        print("CheckSum: 0x%08x (computed 0x%08x)" % (pe.checksum(), pe.computed_checksum()))
        for name, at in pe.time_fields():
            print("%s: %d" % (name, pe._u32(at)))
        for i, at in enumerate(pe.codeview_guids()):
            print("CodeView GUID %d: %s" % (i, pe.data[at:at + 16].hex()))
        return 0
    except (OSError, PeError, struct.error) as e:
        sys.stderr.write("pe.py: %s: %s\n" % (path, e))
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
