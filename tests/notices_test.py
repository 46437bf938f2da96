#!/usr/bin/python3
"""notices_test.py BUILD: THIRD-PARTY-NOTICES names exactly what the DLLs carry from others,
as their link maps (BUILD/ARCH/plugins/Quorvel/Quorvel.map, written by the build) show it.
Each archive member or object the linker took in is attributed to a component, and each
component to the numbered notice section that names it; a member from a component with no
section fails, and so does a section no DLL needs. Zig's compiler_rt is one object that
carries code from elsewhere: each of its functions the map shows is traced to the Zig
source that defines it (BUILD/third_party/zig-*/lib), and where that source says it was
ported from musl, musl's notice is needed, and so is every copyright line of the musl
sources it names; where it says it was ported from LLVM's compiler-rt, the notices must name
it among the functions LLVM's licence covers."""
import glob
import os
import re
import sys
import unittest

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = None
ARCHES = ("x86", "x64", "arm64")

GCC = "GCC's runtime"
MINGW = "The MinGW-w64 runtime"
LLVM = "LLVM's libc++, libc++abi and libunwind"
COMPILER_RT = "Zig's compiler_rt"
ZIG_MINGW = "The MinGW-w64 runtime, as Zig ships it"
GDTOA = "gdtoa and mingw_pformat, in the MinGW-w64 runtime"
MUSL = "musl, in Zig's compiler_rt"

# Where each archive (by its name) or object of a map comes from, per tool chain. Windows'
# import libraries are part of the MinGW-w64 runtime in both.
IMPORTS = ("kernel32", "user32", "gdi32", "comctl32", "advapi32", "shell32", "ole32", "oleaut32")
GNU_COMPONENTS = dict(
    {"libstdc++.a": GCC, "libgcc.a": GCC, "libgcc_eh.a": GCC, "crtbegin.o": GCC, "crtend.o": GCC,
     "libmingw32.a": MINGW, "libmingwex.a": MINGW, "libmsvcrt.a": MINGW, "dllcrt2.o": MINGW},
    **{"lib%s.a" % name: MINGW for name in IMPORTS})
LLD_COMPONENTS = dict(
    {"c++": LLVM, "c++abi": LLVM, "libquorvel_unwind": LLVM, "compiler_rt": COMPILER_RT,
     "mingw32": ZIG_MINGW, "mingwex": ZIG_MINGW, "msvcrt-os": ZIG_MINGW, "msvcrt": ZIG_MINGW,
     "dllcrt2.obj": ZIG_MINGW},
    **{name: ZIG_MINGW for name in IMPORTS})
# Members of the MinGW-w64 runtime under notices of their own: gdtoa's sources and the
# printf formatting built on it.
GDTOA_MEMBERS = {
    "arithchk", "dmisc", "dtoa", "g__fmt", "g_dfmt", "g_ffmt", "g_xfmt", "gd_arith", "gd_qnan", "gdtoa",
    "gdtoa_fltrnds", "gethex", "gmisc", "hd_init", "hexnan", "misc", "qnan", "smisc", "strtodg", "strtodnrp",
    "strtof", "strtopx", "sum", "ulp", "mingw_pformat"}
# Ours: the project's own libraries and objects, the module definition and the resource.
OURS = re.compile(r"^(libquorvel_(core|portable)(\.a)?|.*\.cpp\.obj|Quorvel\.def|version\.rc\.res|<linker-defined>)$")


def gnu_members(text):
    """(archive, member) for each archive member GNU ld took in, and (object, None) for each
    object it loaded, from a map written with -Wl,-Map."""
    included = text.split("Archive member included to satisfy reference by file (symbol)", 1)[1]
    included = included.split("\nDiscarded input sections", 1)[0]
    found = {(os.path.basename(m.group(1)), m.group(2))
             for m in re.finditer(r"^(\S+)\((\S+)\)$", included, re.M)}
    found |= {(os.path.basename(path), None) for path in re.findall(r"^LOAD (\S+\.o(?:bj)?)$", text, re.M)}
    return found


def lld_members(text):
    """(library, member) or (object, None) for each input that gave the DLL a symbol, from a
    map written by lld-link's -MAP."""
    found = set()
    for source in re.findall(r"^\s+[0-9a-f]{4}:[0-9a-f]{8}\s+\S+\s+[0-9a-f]{16}\s+(?:f\s+)?(?:i\s+)?(\S+)$", text,
                             re.M):
        lib, _, member = source.rpartition(":")
        found.add((lib, member) if lib else (member, None))
    return found


def component(source, member, table):
    """The notice section a map's input needs, None for ours, or "?" when nothing says."""
    if OURS.match(source):
        return None
    owner = table.get(source, "?")
    stem = re.sub(r"^lib(32|64)_lib\w+_a-", "", os.path.splitext(member or "")[0])
    return GDTOA if owner in (MINGW, ZIG_MINGW) and stem in GDTOA_MEMBERS else owner


# Files musl renamed since Zig's sources named them.
MUSL_RENAMED = {"ln.c": "log.c", "lnf.c": "logf.c", "__tand.c": "__tan.c"}


def zig_lib(build):
    found = sorted(glob.glob(os.path.join(build, "third_party", "zig-*", "lib", "compiler_rt")))
    if not found:
        raise AssertionError("no Zig sources under %s/third_party: run tools/setup.sh" % build)
    return os.path.dirname(found[-1])


def zig_modules(lib):
    """Each module of compiler_rt and of Zig's std.math, by the name its code has in a map
    (compiler_rt.cos, math.frexp): the musl sources it was ported from (empty when it was
    not), and which module each exported function comes from."""
    own, imports, exported = {}, {}, {}
    for prefix, folder in (("compiler_rt", "compiler_rt"), ("math", os.path.join("std", "math"))):
        for path in glob.glob(os.path.join(lib, folder, "*.zig")):
            module = "%s.%s" % (prefix, os.path.splitext(os.path.basename(path))[0])
            with open(path, encoding="utf-8") as f:
                text = f.read()
            sources = set(re.findall(r"musl/tree/src/math/(\w+\.c)", text))
            sources |= {name + ".c" for name in re.findall(r"(?i)inspired by musl (\w+)", text)}
            if sources or re.search(r"(?i)ported from musl", text):
                own[module] = {MUSL_RENAMED.get(n, n) for n in sources}
            imports[module] = {"%s.%s" % (prefix, m) for m in re.findall(r'@import\("(\w+)\.zig"\)', text)}
            for _, name in re.findall(r'@export\(\s*&?(\w+)\s*,\s*\.\{\s*\.name\s*=\s*"([^"]+)"', text):
                exported.setdefault(name, module)
    # A module carries what it imports and calls in: cos.zig, say, musl's kernels in trig.zig.
    ported = {}
    for module in imports:
        seen, todo, sources, derived = set(), [module], set(), False
        while todo:
            m = todo.pop()
            if m in seen:
                continue
            seen.add(m)
            if m in own:
                derived = True
                sources |= own[m]
            todo.extend(imports.get(m, ()))
        if derived:
            ported[module] = sources
    return ported, exported


def compiler_rt_functions(text):
    """The functions of compiler_rt's object the arm64 map shows: exported names and the
    internal ones (compiler_rt.MODULE.FUNCTION, math.MODULE.FUNCTION)."""
    found = set()
    for name in re.findall(r"^\s+[0-9a-f]{4}:[0-9a-f]{8}\s+(\S+)\s+[0-9a-f]{16}\s+(?:f\s+)?(?:i\s+)?compiler_rt:\S+$",
                           text, re.M):
        found.add(re.sub(r"^\.weak\.(.*)\.default\.\w+$", r"\1", name))
    return found


def musl_origins(text, lib):
    """The musl sources whose code the arm64 DLL carries in compiler_rt, by module."""
    ported, exported = zig_modules(lib)
    origins = {}
    for function in compiler_rt_functions(text):
        parts = function.split(".")
        module = ".".join(parts[:2]) if parts[0] in ("compiler_rt", "math") and len(parts) > 2 else exported.get(function)
        if module in ported:
            origins.setdefault(module, set()).update(ported[module])
    return origins


def llvm_ports(text, lib):
    """The functions of compiler_rt the arm64 map shows whose Zig source, or a compiler_rt
    source it imports, says it was ported from LLVM's compiler-rt (a link to llvm-project's
    or llvm-mirror's compiler-rt), by exported name."""
    own, imports, exported = set(), {}, {}
    for path in glob.glob(os.path.join(lib, "compiler_rt", "*.zig")):
        module = "compiler_rt.%s" % os.path.splitext(os.path.basename(path))[0]
        with open(path, encoding="utf-8") as f:
            source = f.read()
        if re.search(r"(llvm-project|llvm-mirror)/\S*compiler-rt", source):
            own.add(module)
        imports[module] = {"compiler_rt.%s" % m for m in re.findall(r'@import\("(?:\./)?(\w+)\.zig"\)', source)}
        for _, name in re.findall(r'@export\(\s*&?(\w+)\s*,\s*\.\{\s*\.name\s*=\s*"([^"]+)"', source):
            exported.setdefault(name, module)
    ported = set()
    for function in compiler_rt_functions(text):
        seen, todo = set(), [exported.get(function)]
        while todo:
            m = todo.pop()
            if m is None or m in seen:
                continue
            seen.add(m)
            if m in own:
                ported.add(function)
                break
            todo.extend(imports.get(m, ()))
    return ported


def musl_notices(origins, lib):
    """The copyright lines the notices need for those musl sources, musl's own first."""
    musl = os.path.join(lib, "libc", "musl")
    with open(os.path.join(musl, "COPYRIGHT"), encoding="utf-8") as f:
        lines = [re.search(r"^Copyright .*$", f.read(), re.M).group(0)]
    for source in sorted(set().union(*origins.values()) if origins else ()):
        path = os.path.join(musl, "src", "math", source)
        if not os.path.isfile(path):
            raise AssertionError("compiler_rt names musl's %s, which Zig's musl does not hold" % source)
        with open(path, encoding="utf-8") as f:
            head = "\n".join(f.read().splitlines()[:40])
        for line in re.findall(r"Copyright [^\n]*", head):
            lines.append(" ".join(line.split()))
    return list(dict.fromkeys(lines))


def flat(text):
    return " ".join(text.split())


def needed(arch, text):
    """The notice sections the DLL of `arch` needs, and the inputs nothing attributes."""
    if text.lstrip().startswith("no map"):
        raise AssertionError("the %s map was not written: %s" % (arch, text.strip().splitlines()[0]))
    gnu = arch != "arm64"
    members = gnu_members(text) if gnu else lld_members(text)
    table = GNU_COMPONENTS if gnu else LLD_COMPONENTS
    sections, unknown = set(), set()
    for source, member in members:
        c = component(source, member, table)
        if c == "?":
            unknown.add("%s(%s)" % (source, member) if member else source)
        elif c is not None:
            sections.add(c)
    if COMPILER_RT in sections and musl_origins(text, zig_lib(BUILD)):
        sections.add(MUSL)
    return sections, unknown


def notice_sections(text):
    """Each numbered section of the notices: its title and the architectures it is for."""
    found = {}
    for title, arches in re.findall(r"^=+\n\d+\. (.+) \(([^)]*)\)\n=+$", text, re.M):
        found[title] = {a.strip() for a in arches.split(",")}
    return found


def mismatches(maps, notices):
    """What the notices lack, and what they hold that no DLL needs, as sentences."""
    sections = notice_sections(notices)
    problems = []
    wanted = {}
    for arch, text in maps.items():
        need, unknown = needed(arch, text)
        for source in sorted(unknown):
            problems.append("%s: %s comes from a component this test cannot name" % (arch, source))
        for title in sorted(need):
            wanted.setdefault(title, set()).add(arch)
            if arch not in sections.get(title, ()):
                problems.append("%s: carries %s, which THIRD-PARTY-NOTICES does not name for %s" % (arch, title, arch))
    for title, arches in sorted(sections.items()):
        for arch in sorted(arches - wanted.get(title, set())):
            problems.append("%s: THIRD-PARTY-NOTICES names %s, which the DLL does not carry" % (arch, title))
    if "arm64" in maps:
        lib = zig_lib(BUILD)
        for line in musl_notices(musl_origins(maps["arm64"], lib), lib):
            if flat(line) not in flat(notices):
                problems.append("arm64: carries code under \"%s\", which THIRD-PARTY-NOTICES does not hold" % line)
        # Functions ported from LLVM's compiler-rt are named where the notices say that
        # LLVM's licence covers them too.
        llvm = re.search(r"ported from LLVM's compiler-rt(.*?)covers these functions too", flat(notices))
        for function in sorted(llvm_ports(maps["arm64"], lib)):
            if llvm is None or not re.search(r"(?<!\w)%s(?!\w)" % re.escape(function), llvm.group(1)):
                problems.append("arm64: carries %s, ported from LLVM's compiler-rt, which THIRD-PARTY-NOTICES does "
                                "not name as such" % function)
    return problems


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


class NoticesTest(unittest.TestCase):
    def setUp(self):
        self.maps = {}
        for arch in ARCHES:
            path = os.path.join(BUILD, arch, "plugins", "Quorvel", "Quorvel.map")
            self.assertTrue(os.path.isfile(path), "no link map at %s: build the %s preset" % (path, arch))
            self.maps[arch] = read(path)
        self.notices = read(os.path.join(TOP, "THIRD-PARTY-NOTICES"))

    def test_the_notices_match_the_maps(self):
        self.assertEqual(mismatches(self.maps, self.notices), [])

    def test_every_map_shows_the_runtimes(self):
        # A map read as empty would match notices that name nothing.
        for arch in ARCHES:
            need, _ = needed(arch, self.maps[arch])
            self.assertIn(GCC if arch != "arm64" else LLVM, need, arch)

    def test_a_notice_removed_is_missed(self):
        for title in (GCC, MINGW, LLVM, ZIG_MINGW):
            with self.subTest(title):
                cut = re.sub(r"^=+\n\d+\. %s \([^)]*\)\n=+$" % re.escape(title), "", self.notices, flags=re.M)
                self.assertNotEqual(cut, self.notices)
                self.assertTrue(any(title in p and "does not name" in p for p in mismatches(self.maps, cut)))

    def test_compiler_rt_is_traced_to_musl(self):
        # The functions the issue found ported from musl are among those traced, and a
        # map without compiler_rt's math needs no musl notice.
        origins = musl_origins(self.maps["arm64"], zig_lib(BUILD))
        for module in ("compiler_rt.rem_pio2", "compiler_rt.rem_pio2_large", "compiler_rt.rem_pio2f",
                       "compiler_rt.fma", "compiler_rt.cos", "compiler_rt.sincos"):
            self.assertIn(module, origins)
        self.assertIn("__rem_pio2.c", origins["compiler_rt.rem_pio2"])
        self.assertIn("__cos.c", origins["compiler_rt.cos"], "cos carries musl's kernels through trig.zig")
        self.assertEqual(musl_origins("", zig_lib(BUILD)), {})

    def test_a_musl_notice_removed_is_missed(self):
        cut = self.notices.replace("Copyright © 2005-2020 Rich Felker, et al.", "")
        self.assertNotEqual(cut, self.notices)
        self.assertIn("arm64: carries code under \"Copyright © 2005-2020 Rich Felker, et al.\", which "
                      "THIRD-PARTY-NOTICES does not hold", mismatches(self.maps, cut))
        for holder in ("Copyright (c) 2005-2011 David Schultz <das@FreeBSD.ORG>",
                       "Copyright (C) 1993 by Sun Microsystems, Inc. All rights reserved.",
                       "Copyright 2004 Sun Microsystems, Inc. All Rights Reserved.",
                       "Copyright (c) 2018, Arm Limited."):
            with self.subTest(holder):
                cut = flat(self.notices).replace(holder, "")
                self.assertNotEqual(cut, flat(self.notices))
                self.assertTrue(any(holder in p for p in mismatches(self.maps, cut)), holder)
        section = re.sub(r"^=+\n\d+\. %s \([^)]*\)\n=+$" % re.escape(MUSL), "", self.notices, flags=re.M)
        self.assertTrue(any(MUSL in p and "does not name" in p for p in mismatches(self.maps, section)))

    def test_compiler_rt_is_traced_to_llvm(self):
        # The functions the review found ported from LLVM's compiler-rt are among those
        # traced, through the source they import (adddf3.zig's code is addf3.zig's), and
        # one the notices leave unnamed is missed.
        ported = llvm_ports(self.maps["arm64"], zig_lib(BUILD))
        for function in ("__adddf3", "__divsf3", "__divdf3", "__mulsf3", "__modti3", "__powisf2"):
            self.assertIn(function, ported)
        self.assertNotIn("cos", ported, "musl's, not LLVM's")
        self.assertEqual(llvm_ports("", zig_lib(BUILD)), set())
        for function in ("__mulsf3", "__powisf2"):
            with self.subTest(function):
                cut = self.notices.replace(function + ",", "").replace(function + " ", "")
                self.assertNotEqual(cut, self.notices)
                self.assertIn("arm64: carries %s, ported from LLVM's compiler-rt, which THIRD-PARTY-NOTICES does not "
                              "name as such" % function, mismatches(self.maps, cut))
        cut = self.notices.replace("covers these functions too", "")
        self.assertTrue(any("__adddf3, ported from LLVM" in p for p in mismatches(self.maps, cut)))

    def test_a_gdtoa_member_needs_its_notice(self):
        # The arm64 map with a gdtoa member taken in, as libc++abi's default terminate
        # handler would take it.
        line = " 0001:00000000       __gdtoa                    0000000180001000     mingwex:gdtoa.obj\n"
        maps = dict(self.maps, arm64=self.maps["arm64"] + line)
        problems = mismatches(maps, self.notices)
        self.assertTrue(any(GDTOA in p and "does not name" in p for p in problems), problems)

    def test_an_unknown_archive_is_reported(self):
        line = " 0001:00000000       somethingElse              0000000180001000     libsomebody:else.obj\n"
        problems = mismatches(dict(self.maps, arm64=self.maps["arm64"] + line), self.notices)
        self.assertIn("arm64: libsomebody(else.obj) comes from a component this test cannot name", problems)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("notices_test.py: give the build folder (build/) that holds the x86, x64 and arm64 builds")
    BUILD = sys.argv.pop(1)
    unittest.main(verbosity=2)
