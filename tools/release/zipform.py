#!/usr/bin/python3
"""The one form a release's zip takes, and how a zip departs from it.

A release is reproducible, so the zip of a release is exactly what package.py writes for
the entries it holds: `departure` writes those entries again as package.py does and names
the first byte where the zip given differs; `describe` names the part of a zip in that form
that holds a byte.

Imported by tools/release/check-release.py and tools/release/compare-zip.py.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from package import zip_bytes  # noqa: E402

LOCAL = ("signature", 4), ("version needed", 2), ("flags", 2), ("method", 2), ("time", 2), ("date", 2), \
    ("CRC-32", 4), ("compressed size", 4), ("size", 4), ("name length", 2), ("extra length", 2)
CENTRAL = ("signature", 4), ("version made by", 2), ("version needed", 2), ("flags", 2), ("method", 2), \
    ("time", 2), ("date", 2), ("CRC-32", 4), ("compressed size", 4), ("size", 4), ("name length", 2), \
    ("extra length", 2), ("comment length", 2), ("disk", 2), ("internal attributes", 2), \
    ("external attributes", 4), ("local header offset", 4)
END = ("signature", 4), ("disk", 2), ("directory's disk", 2), ("entries on this disk", 2), ("entries", 2), \
    ("directory size", 4), ("directory offset", 4), ("comment length", 2)


def _fields(layout):
    at = 0
    for name, size in layout:
        yield at, size, name
        at += size


def _regions(data):
    """Each part of a zip in the release's form, as (start, end, description, fields),
    read from its own headers."""
    regions, at = [], 0
    end_at = len(data) - 22
    count = struct.unpack_from("<H", data, end_at + 10)[0]
    for k in range(count):
        n_len, x_len = struct.unpack_from("<HH", data, at + 26)
        size = struct.unpack_from("<I", data, at + 18)[0]
        name = data[at + 30:at + 30 + n_len].decode("utf-8", "replace")
        head = at + 30 + n_len + x_len
        regions.append((at, head, "the local header of entry %d (%s)" % (k + 1, name), LOCAL))
        regions.append((head, head + size, "the packed data of entry %d (%s)" % (k + 1, name), None))
        at = head + size
    for k in range(count):
        n_len, x_len, c_len = struct.unpack_from("<HHH", data, at + 28)
        name = data[at + 46:at + 46 + n_len].decode("utf-8", "replace")
        end = at + 46 + n_len + x_len + c_len
        regions.append((at, end, "the central directory's entry %d (%s)" % (k + 1, name), CENTRAL))
        at = end
    regions.append((end_at, len(data), "the end record", END))
    return regions


def describe(data, offset):
    """What lies at OFFSET of a zip in the release's form, in words."""
    for start, end, what, layout in _regions(data):
        if start <= offset < end:
            if layout is None:
                return what
            rel = offset - start
            for at, size, field in _fields(layout):
                if at <= rel < at + size:
                    return "%s, its %s" % (what, field)
            return "%s, its name" % what
    return "past the end of the release's form"


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return i
    return min(len(a), len(b))


def departure(data, entries):
    """None when DATA is byte for byte the zip package.py writes for ENTRIES ((ZipInfo,
    bytes) as read from it, in order, with the first entry's time), else where it first
    departs from that, in words."""
    if not entries:
        return "it holds no entries"
    stamp = entries[0][0].date_time
    try:
        form = zip_bytes([(info.filename, body) for info, body in entries], stamp)
    except (ValueError, OverflowError) as e:
        return "its entries cannot be written as a release's zip: %s" % e
    if data == form:
        return None
    at = first_difference(data, form)
    first = data.find(b"PK\x03\x04")
    if at == 0 and first > 0 and data[first:first + len(form)] == form:
        return "it has %d bytes before its first entry" % first
    if at == len(form):
        return "it has %d bytes after its end record" % (len(data) - len(form))
    if at == len(data):
        return "it ends at byte %d, inside %s" % (at, describe(form, at))
    return "it differs from the release's form at byte %d, in %s" % (at, describe(form, at))
