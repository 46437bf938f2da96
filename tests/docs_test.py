#!/usr/bin/python3
"""docs_test.py: the docs stay true to the tree. In README.md, the other top-level .md files,
docs/ and the notes in tools/*/README.md: every relative link and picture resolves (with its #anchor, to a heading), every
repository path written in backticks exists (system paths and what the builds make aside),
and the README's first sh block is the two commands that .ci/run and a newcomer rely on.
Also: the DLLs' copyright line is the license's, and the plugin's messages the docs quote
are the code's."""
import glob
import os
import re
import sys
import unittest

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DOCS = sorted(glob.glob(os.path.join(TOP, "*.md")) + glob.glob(os.path.join(TOP, "docs", "*.md"))
              + glob.glob(os.path.join(TOP, "tools", "*", "README.md")))
TWO_COMMANDS = (
    "bash ./tools/demo.sh   # set-up, the three packages in dist/, and the plugin working in the stand-in editor\n"
    "bash ./tools/test.sh   # set-up and every test: native (sanitizers), x86 + x64 under Wine, ARM64 under emulated Wine\n"
)
# What the builds and the packaging make: named in the docs, never in the tree.
GENERATED = ("build/", "dist/")


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def prose(text):
    """The text without its fenced code blocks, where links and paths are not the docs' own."""
    return re.sub(r"^\s*```.*?^\s*```", "", text, flags=re.S | re.M)


def slug(heading):
    """The anchor a heading gets: lower case, punctuation dropped, spaces to hyphens."""
    text = re.sub(r"[`*_]", "", heading.strip().lower())
    return re.sub(r"[^\w\- ]", "", text).replace(" ", "-")


def anchors(path):
    return {slug(m.group(1)) for m in re.finditer(r"^#+\s+(.*)$", prose(read(path)), re.M)}


class DocsTest(unittest.TestCase):
    def test_there_are_docs(self):
        names = [os.path.relpath(p, TOP) for p in DOCS]
        for needed in ("README.md", "CONTRIBUTING.md", "CHANGELOG.md", "docs/building.md", "docs/releasing.md"):
            self.assertIn(needed, names)

    def test_links_and_pictures_resolve(self):
        for doc in DOCS:
            text = prose(read(doc))
            targets = re.findall(r"!?\[[^\]]*\]\(([^)\s]+)\)", text) + re.findall(r'<img[^>]*\bsrc="([^"]+)"', text)
            for target in targets:
                if re.match(r"[a-z]+:", target):
                    continue  # an address, not a file of ours
                with self.subTest(doc=os.path.relpath(doc, TOP), target=target):
                    path, _, anchor = target.partition("#")
                    full = os.path.normpath(os.path.join(os.path.dirname(doc), path)) if path else doc
                    self.assertTrue(full.startswith(TOP + os.sep), "points outside the repository")
                    self.assertTrue(os.path.exists(full), "no such file")
                    if anchor:
                        self.assertIn(anchor, anchors(full), "no such heading")

    def test_paths_in_backticks_exist(self):
        for doc in DOCS:
            for span in re.findall(r"`([^`\n]+)`", prose(read(doc))):
                first = span.split()[0]
                if "/" not in first or "://" in first or re.search(r"[<>*$~{}\\]|^-|\.\.\.", first):
                    continue  # not a path in the tree: an address, a pattern, a placeholder
                path = first[2:] if first.startswith("./") else first
                if path.startswith("/") or path.startswith(GENERATED):
                    continue  # the system's own files, or what a build makes
                with self.subTest(doc=os.path.relpath(doc, TOP), path=first):
                    self.assertFalse(path.startswith("../"), "outside the repository")
                    self.assertTrue(os.path.exists(os.path.join(TOP, path)), "no such file or folder")

    def test_the_first_sh_block_is_the_two_commands(self):
        blocks = re.findall(r"^```sh\n(.*?)^```", read(os.path.join(TOP, "README.md")), re.S | re.M)
        self.assertTrue(blocks, "the README has no sh block")
        self.assertEqual(blocks[0], TWO_COMMANDS)
        self.assertIn("exec bash ./tools/test.sh", read(os.path.join(TOP, ".ci", "run")), "CI runs the second command")

    def test_the_readme_names_the_projects_version(self):
        # As the zips are named, as Plugins Admin shows it (Version::toString leaves off the
        # last parts that are 0) and as the file's properties show FILEVERSION.
        with open(os.path.join(TOP, "CMakeLists.txt"), encoding="utf-8") as f:
            version = re.search(r"^project\(Quorvel VERSION ([0-9.]+)[ )]", f.read(), re.M).group(1)
        parts = (version.split(".") + ["0"] * 4)[:4]
        while len(parts) > 1 and parts[-1] == "0":
            parts.pop()
        readme = read(os.path.join(TOP, "README.md"))
        zips = re.findall(r"Quorvel-([0-9.]+)-(?:x86|x64|arm64)\.zip", readme)
        self.assertTrue(zips, "the README names no zip")
        self.assertEqual(set(zips), {version})
        self.assertIn("as %s (the editor leaves off a last part that is 0)" % ".".join(parts), " ".join(readme.split()))
        self.assertIn("as %s.0." % version, readme)

    def test_the_footprint_figures_are_the_builds(self):
        # What the build gives, checked against docs/performance.md's footprint table: the
        # sizes, the ratio to the baseline, the imports and the base relocations.
        import pefile
        rows = {}
        for line in read(os.path.join(TOP, "docs", "performance.md")).splitlines():
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            if len(cells) == 4:
                rows[cells[0]] = [c.replace(",", "").replace(" bytes", "") for c in cells[1:]]
        for arch, cell in zip(("x86", "x64", "arm64"), range(3)):
            dll = os.path.join(TOP, "build", arch, "plugins", "Quorvel", "Quorvel.dll")
            baseline = os.path.join(TOP, "build", arch, "footprint_baseline.dll")
            with self.subTest(arch=arch):
                self.assertTrue(os.path.isfile(dll) and os.path.isfile(baseline),
                                "no %s build to check the figures against: run tools/build.sh %s" % (arch, arch))
                image = pefile.PE(dll)
                imports = sum(len(d.imports) for d in image.DIRECTORY_ENTRY_IMPORT)
                relocations = sum(1 for b in image.DIRECTORY_ENTRY_BASERELOC for e in b.entries if e.type != 0)
                size, base = os.path.getsize(dll), os.path.getsize(baseline)
                self.assertEqual(rows["`Quorvel.dll`, stripped, static runtime"][cell], str(size))
                self.assertEqual(rows["baseline: a plain DLL of the same tool chain"][cell], str(base))
                self.assertEqual(rows["ratio to the baseline (goal 1.25)"][cell], "%.2f" % (size / base))
                self.assertEqual(rows["functions imported"][cell], str(imports))
                self.assertEqual(rows["base relocations"][cell], str(relocations))

    def test_the_messages_the_docs_quote_are_the_plugins(self):
        # What the docs quote of the plugin's messages, held to the texts in the code: the
        # quote with N and R for the numbers is the message the code puts together from
        # these literals, in this order.
        cases = [
            ("The document is read-only.", "commands/frmtable.cpp",
             ["The document is read-only. Nothing was written."]),
            ("The table was stopped", "commands/table_request.cpp",
             ["The table was stopped ", "in row ", "N", " of ", "R",
              ": the document was changed or switched while the table was going in."]),
        ]
        texts = " ".join(" ".join(prose(read(doc)).split()) for doc in DOCS)
        for start, source, pieces in cases:
            with self.subTest(start):
                code = read(os.path.join(TOP, source))
                literals = re.findall(r'[uL]"((?:[^"\\]|\\.)*)"', code)
                for piece in pieces:
                    # A quote may end where its sentence does, before the message's next line.
                    if piece not in ("N", "R"):
                        self.assertTrue(any(l.startswith(piece) for l in literals), "the code has no text %r" % piece)
                quotes = re.findall(r'"(%s[^"]*)"' % re.escape(start), texts)
                self.assertTrue(quotes, "no doc quotes %r" % start)
                for quote in quotes:
                    self.assertEqual(quote, "".join(pieces))

    def test_the_dlls_copyright_is_the_licenses(self):
        licence = read(os.path.join(TOP, "LICENSE"))
        self.assertTrue(licence.startswith("MIT License\n"))
        holder = re.search(r"^(Copyright \(c\) .+)$", licence, re.M).group(1)
        resource = read(os.path.join(TOP, "entry", "version.rc.in"))
        self.assertIn('VALUE "LegalCopyright", "%s. MIT License"' % holder, resource)
        self.assertTrue(os.path.isfile(os.path.join(TOP, "THIRD-PARTY-NOTICES")))


if __name__ == "__main__":
    unittest.main(verbosity=2)
