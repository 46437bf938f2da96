#!/usr/bin/python3
"""What the release checks are given, read so that no input can hang, exhaust or crash
them: regular files only, each under a cap; JSON as the editor's own library reads it, and
more strictly as ours are written; and a zip's entries, each and all together under a cap.

Imported by tools/release/check-release.py and tools/release/compare-zip.py.
"""
import io
import json
import os
import resource
import stat
import subprocess
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
# The editor's JSON library, run as a small program of ours (list_reader.cpp).
READER_SOURCE = os.path.join(HERE, "list_reader.cpp")
READER = os.path.join(TOP, "build", "release-tools", "list_reader")
# What any program the checks run may take.
TIME_LIMIT = 5
MEMORY_LIMIT = 1 << 30

# Far above anything of ours. A release's zip is under 1 MB, its entry under 10 KB.
FILE_LIMIT = 64 << 20
ENTRY_LIMIT = 16 << 20
UNPACKED_LIMIT = 64 << 20
ENTRIES_LIMIT = 4096
# A plugin list is four levels deep; the editor's parser has no bound, Python's json stops
# near a thousand with a RecursionError.
DEPTH_LIMIT = 64


class Refused(Exception):
    """An input the checks will not read, and why, as a sentence."""


def read_regular(path, limit=FILE_LIMIT):
    """The bytes of the regular file at PATH, at most LIMIT of them. A FIFO, a device or a
    folder is refused at once, without waiting for it."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | getattr(os, "O_NOCTTY", 0))
    except OSError as e:
        raise Refused("%s cannot be opened: %s" % (path, e.strerror)) from None
    try:
        info = os.fstat(fd)
        if not stat.S_ISREG(info.st_mode):
            raise Refused("%s is not a regular file" % path)
        if info.st_size > limit:
            raise Refused("%s is %d bytes, more than the %d a release's file could be" % (path, info.st_size, limit))
        with os.fdopen(fd, "rb", closefd=False) as f:
            data = f.read(limit + 1)
    except OSError as e:
        raise Refused("%s cannot be read: %s" % (path, e.strerror)) from None
    finally:
        os.close(fd)
    if len(data) > limit:
        raise Refused("%s grew past %d bytes while it was read" % (path, limit))
    return data


def nesting(text):
    """How deep the arrays and objects of a JSON text go, strings skipped: linear, with no
    recursion."""
    depth = deepest = 0
    in_string = escaped = False
    for ch in text:
        if in_string:
            if escaped:
                escaped = False
            elif ch == "\\":
                escaped = True
            elif ch == '"':
                in_string = False
        elif ch == '"':
            in_string = True
        elif ch in "[{":
            depth += 1
            deepest = max(deepest, depth)
        elif ch in "]}":
            depth -= 1
    return deepest


def _no_duplicates(pairs):
    seen = set()
    for key, _ in pairs:
        if key in seen:
            raise Refused("the key %r appears twice in one object" % key)
        seen.add(key)
    return dict(pairs)


def _no_constant(name):
    raise Refused("%s is not JSON" % name)


def _lone_surrogate(value):
    """A text of VALUE holding half a UTF-16 pair, or None."""
    stack = [value]
    while stack:
        item = stack.pop()
        if isinstance(item, str):
            if any(0xD800 <= ord(c) <= 0xDFFF for c in item):
                return item
        elif isinstance(item, dict):
            stack.extend(item.keys())
            stack.extend(item.values())
        elif isinstance(item, list):
            stack.extend(item)
    return None


def json_texts(data):
    """DATA as text for both readers: the UTF-8 text, or Refused for both."""
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError as e:
        raise Refused("it is not UTF-8 (byte %d)" % e.start) from None


def as_python_reads(text):
    """The document as the list's validator reads it (Python's json: NaN, duplicate keys and
    lone surrogates let through), or Refused where that reader would fail."""
    if text.startswith("\ufeff"):
        raise Refused("it starts with a byte order mark, which Python's json refuses")
    if nesting(text) > 900:
        raise Refused("it nests deeper than Python's json can read (RecursionError)")
    try:
        return json.loads(text)
    except (ValueError, RecursionError) as e:
        raise Refused("it is not JSON: %s" % e) from None


def _limited():
    resource.setrlimit(resource.RLIMIT_AS, (MEMORY_LIMIT, MEMORY_LIMIT))


def _reader():
    """The reader, compiled here when it is missing or older than its source."""
    if os.path.isfile(READER) and os.path.getmtime(READER) >= os.path.getmtime(READER_SOURCE):
        return READER
    os.makedirs(os.path.dirname(READER), exist_ok=True)
    building = "%s.%d" % (READER, os.getpid())
    try:
        subprocess.run(["clang++-14", "-std=c++17", "-O1", "-o", building, READER_SOURCE], check=True,
                       capture_output=True, timeout=120)
    except (OSError, subprocess.SubprocessError) as e:
        raise Refused("the editor's JSON library (nlohmann-json3-dev) cannot be built here: %s" % e) from None
    os.replace(building, READER)
    return READER


def as_editor_parses(data):
    """What the editor's own JSON library makes of the bytes DATA (list_reader.cpp): a dict
    with "parsed", and "error" or "whole-list" and "entries"; Refused when it cannot be run."""
    try:
        done = subprocess.run([_reader(), "-"], input=data, capture_output=True, timeout=TIME_LIMIT,
                              preexec_fn=_limited)
    except subprocess.TimeoutExpired:
        raise Refused("the editor's JSON library took more than %d s over it" % TIME_LIMIT) from None
    except OSError as e:
        raise Refused("the editor's JSON library cannot be run: %s" % e) from None
    if done.returncode != 0:
        raise Refused("the editor's JSON library ended with %d: %s" % (
            done.returncode, done.stderr.decode("utf-8", "replace")[-200:] or "out of memory"))
    try:
        return json.loads(done.stdout)
    except ValueError:
        raise Refused("the editor's JSON library gave no answer") from None


def strictly(text):
    """The document read as strictly as the release's own entries are written, beyond what
    the editor's parser takes: no byte order mark, no NaN or Infinity, no duplicate keys, no
    lone surrogates, and nesting within DEPTH_LIMIT."""
    if text.startswith("\ufeff"):
        raise Refused("it starts with a byte order mark")
    depth = nesting(text)
    if depth > DEPTH_LIMIT:
        raise Refused("it nests %d levels deep; a plugin list is 4" % depth)
    try:
        document = json.loads(text, object_pairs_hook=_no_duplicates, parse_constant=_no_constant)
    except (ValueError, RecursionError) as e:
        raise Refused("it is not JSON: %s" % e) from None
    lone = _lone_surrogate(document)
    if lone is not None:
        raise Refused("the text %r holds half a UTF-16 surrogate pair" % lone)
    return document


def zip_entries(data):
    """The entries of the zip DATA as Python's zipfile reads them (its central directory), as
    (ZipInfo, bytes), in order. Each entry and all of them together stay under their caps,
    however their headers lie."""
    try:
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            infos = z.infolist()
            if len(infos) > ENTRIES_LIMIT:
                raise Refused("it holds %d entries, more than %d" % (len(infos), ENTRIES_LIMIT))
            out, total = [], 0
            for info in infos:
                if info.file_size > ENTRY_LIMIT:
                    raise Refused("%s says it unpacks to %d bytes, more than %d" % (info.filename, info.file_size,
                                                                                    ENTRY_LIMIT))
                with z.open(info) as f:
                    body = f.read(ENTRY_LIMIT + 1)
                if len(body) > ENTRY_LIMIT:
                    raise Refused("%s unpacks to more than %d bytes" % (info.filename, ENTRY_LIMIT))
                total += len(body)
                if total > UNPACKED_LIMIT:
                    raise Refused("its entries unpack to more than %d bytes" % UNPACKED_LIMIT)
                out.append((info, body))
            return out
    except (zipfile.BadZipFile, zipfile.LargeZipFile, zlib.error, ValueError, RuntimeError, EOFError,
            NotImplementedError, OSError, OverflowError) as e:
        raise Refused("it cannot be read as a zip: %s: %s" % (type(e).__name__, e)) from None
