#!/usr/bin/python3
"""The build record that goes out with a release: everything besides the source that shapes
the bytes of the DLLs and the zips, in the manner of a Debian .buildinfo file.

  buildinfo.py commit                           prints COMMIT for this checkout
  buildinfo.py compare RECORD COMMIT [BUILDS]   prints how this machine differs from the
                                                published RECORD, a line each, led by
                                                "commit: " or "tools: "; exits 1 when it does
  buildinfo.py epoch RECORD                     prints RECORD's Source-Date-Epoch, or says
                                                why it cannot be taken and exits 2

COMMIT is the commit's full hash, with " with uncommitted changes" when the work tree had
them. The Python and zlib are the ones running this script: the ones that pack the zips.
BUILDS (default build/) holds the builds whose arm64 link inputs are recorded: the names of
the Zig runtime libraries that link took, as the compiler wrapper listed them beside the DLL.
"""
import hashlib
import os
import re
import shutil
import subprocess
import sys
import zlib

# DOS times, which a zip's entries carry, run from 1980 to 2107 (package.py).
FIRST_EPOCH, LAST_EPOCH = 315532800, 4354819198
TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# Debian's packages whose files go into the DLLs or the zips, or make them.
PACKAGES = (
    "g++-mingw-w64-i686-posix", "g++-mingw-w64-x86-64-posix", "gcc-mingw-w64-i686-posix",
    "gcc-mingw-w64-x86-64-posix", "gcc-mingw-w64-base",
    "gcc-mingw-w64-i686-posix-runtime", "gcc-mingw-w64-x86-64-posix-runtime",
    "binutils-mingw-w64-i686", "binutils-mingw-w64-x86-64",
    "mingw-w64-common", "mingw-w64-i686-dev", "mingw-w64-x86-64-dev",
    "clang-14", "llvm-14", "cmake", "ninja-build",
    "python3", "python3.11", "libpython3.11-stdlib", "python3-pefile", "zlib1g",
)
# The pinned downloads set-up checks by hash.
PINNED = ("zig_version", "zig_package", "zig_tgz_sha256")
# windres preprocesses with these, named by cmake/toolchain-mingw.cmake.
RC_PREPROCESSORS = ("i686-w64-mingw32-gcc-posix", "x86_64-w64-mingw32-gcc-posix")


def sha256_of(path):
    try:
        with open(path, "rb") as f:
            return hashlib.sha256(f.read()).hexdigest()
    except OSError:
        return None


def zig_binary():
    """The SHA-256 of the Zig that set-up installed, read from the file."""
    version = pinned()["zig_version"]
    digest = sha256_of(os.path.join(TOP, "build", "third_party", "zig-%s" % version, "zig"))
    return digest or "(not installed)"


def zig_runtime(builds):
    """The Zig runtime libraries the arm64 link took, by name. Not their bytes: Zig builds
    them from its own sources (the pinned package above) with the checkout's path and a
    random temporary name in their debug information, so no two builds agree on them, while
    the DLL they link into does."""
    listed = os.path.join(builds, "arm64", "plugins", "Quorvel", "Quorvel.inputs")
    try:
        with open(listed, encoding="utf-8") as f:
            names = sorted(l.split()[-1] for l in f if l.strip())
    except OSError:
        return "(no arm64 link inputs at %s)" % os.path.relpath(listed, TOP)
    return ", ".join(names) or "(the arm64 link took no Zig runtime library)"


def dpkg_versions(arch):
    try:
        out = subprocess.run(["dpkg-query", "-W", "-f", "${binary:Package} ${db:Status-Abbrev} ${Version}\n",
                              *PACKAGES], capture_output=True, text=True).stdout
    except OSError:
        out = ""
    installed = sorted(tuple(l.split()[::2]) for l in out.splitlines() if len(l.split()) == 3 and l.split()[1] == "ii")
    lines = []
    for p in PACKAGES:
        # Wine's i386 libraries beside the native ones shape nothing that ships.
        mine = [" %s (= %s)" % (name, version) for name, version in installed
                if name.split(":")[0] == p and name.split(":")[1:] in ([], [arch])]
        lines += mine or [" %s (not installed)" % p]
    return lines


def pinned():
    with open(os.path.join(TOP, "tools", "setup", "arm64.sh"), encoding="utf-8") as f:
        text = f.read()
    values = {}
    for name in PINNED:
        m = re.search(r"^%s=(\S+)$" % name, text, re.M)
        values[name] = m.group(1) if m else "(not pinned)"
    values["zig_package"] = values["zig_package"].replace("$zig_version", values["zig_version"])
    return values


def environment(builds):
    """The lines that describe this machine's tools, in a fixed order."""
    p = pinned()
    preprocessors = ["%s = %s" % (name, os.path.realpath(shutil.which(name) or "(not installed)"))
                     for name in RC_PREPROCESSORS]
    try:
        arch = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True).stdout.strip()
    except OSError:
        arch = "(no dpkg)"
    lines = [
        "Build-Architecture: %s" % arch,
        "Python: %s" % sys.version.split()[0],
        "Zlib-Runtime: %s" % zlib.ZLIB_RUNTIME_VERSION,
        "Zig-Version: %s" % p["zig_version"],
        "Zig-Package: %s" % p["zig_package"],
        "Zig-Archive-SHA256: %s" % p["zig_tgz_sha256"],
        "Zig-Binary-SHA256: %s" % zig_binary(),
        "Windres-Preprocessors: %s" % ", ".join(preprocessors),
        "Zig-Runtime-Libraries: %s" % zig_runtime(builds),
        "Installed-Build-Depends:",
    ]
    return lines + dpkg_versions(arch)


def record(version, commit, epoch, builds):
    head = ["Format: 1.0 (Quorvel build record)", "Source: Quorvel", "Version: %s" % version,
            "Commit: %s" % commit, "Source-Date-Epoch: %s" % epoch]
    return "\n".join(head + environment(builds)) + "\n"


def compare(published_path, commit, builds):
    with open(published_path, encoding="utf-8") as f:
        published = f.read().splitlines()
    differences = []
    got_commit = next((l.split(": ", 1)[1] for l in published if l.startswith("Commit: ")), None)
    if got_commit != commit:
        differences.append("commit: the release was built from %s, this checkout is %s" % (got_commit, commit))
    start = next((i for i, l in enumerate(published) if l.startswith("Build-Architecture:")), len(published))
    theirs, ours = published[start:], environment(builds)
    for line in theirs:
        if line not in ours:
            differences.append("tools: the release had %s" % line.strip())
    for line in ours:
        if line not in theirs:
            differences.append("tools: this machine has %s" % line.strip())
    return differences


def epoch_of(text):
    """The record's Source-Date-Epoch: one such line, LF or CRLF, digits only, within the
    times a zip can hold; else ValueError saying why."""
    values = [l.split(":", 1)[1].strip(" \t") for l in text.splitlines() if l.startswith("Source-Date-Epoch:")]
    if len(values) != 1:
        raise ValueError("it has %d Source-Date-Epoch lines, not one" % len(values))
    if not re.fullmatch(r"[0-9]{1,12}", values[0]):
        raise ValueError("its Source-Date-Epoch %r is not a number of seconds" % values[0])
    epoch = int(values[0])
    if not FIRST_EPOCH <= epoch <= LAST_EPOCH:
        raise ValueError("its Source-Date-Epoch %d is outside 1980 to 2107, the times a zip can hold" % epoch)
    return epoch


def commit():
    """This checkout's COMMIT, or None outside git."""
    def git(*args):
        return subprocess.run(["git", "-C", TOP, *args], capture_output=True, text=True)
    head = git("rev-parse", "HEAD")
    if head.returncode != 0:
        return None
    changed = git("status", "--porcelain", "--untracked-files=no").stdout.strip()
    return head.stdout.strip() + (" with uncommitted changes" if changed else "")


def main(argv):
    if len(argv) == 2 and argv[1] == "commit":
        described = commit()
        if described is None:
            sys.stderr.write("buildinfo.py: %s is not a git checkout\n" % TOP)
            return 1
        print(described)
        return 0
    if len(argv) == 3 and argv[1] == "epoch":
        try:
            with open(argv[2], "rb") as f:
                print(epoch_of(f.read(1 << 20).decode("utf-8")))
            return 0
        except (OSError, UnicodeDecodeError, ValueError) as e:
            print("the build record %s cannot be taken: %s" % (argv[2], e))
            return 2
    if len(argv) in (4, 5) and argv[1] == "compare":
        builds = argv[4] if len(argv) == 5 else os.path.join(TOP, "build")
        try:
            differences = compare(argv[2], argv[3], builds)
        except (OSError, UnicodeDecodeError) as e:
            print("the build record %s cannot be read: %s" % (argv[2], e))
            return 2
        for d in differences:
            print(d)
        return 1 if differences else 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
