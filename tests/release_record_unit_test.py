#!/usr/bin/python3
"""The record of every release (tools/release/record.py) against builds made up here: what
it lets through and what it refuses, each refusal naming the version and the record."""
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(TOP, "tools", "release"))
import record  # noqa: E402

ARCHS = record.ARCHS


def sha(data):
    return hashlib.sha256(data).hexdigest()


class Made:
    """A build folder and a dist folder with made-up DLLs and zips for one version."""

    def __init__(self, root, version, dlls, zips):
        self.builds = os.path.join(root, "build")
        self.dist = os.path.join(root, "dist")
        os.makedirs(self.dist, exist_ok=True)
        for arch in ARCHS:
            folder = os.path.join(self.builds, arch, "plugins", "Quorvel")
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "Quorvel.dll"), "wb") as f:
                f.write(dlls[arch])
            with open(os.path.join(self.dist, "Quorvel-%s-%s.zip" % (version, arch)), "wb") as f:
                f.write(zips[arch])


def release(version, dlls, zips, epoch=1798841694):
    return {"version": version, "date": "2027-01-01", "commit": "0" * 40, "source_date_epoch": epoch,
            "zips": {a: sha(zips[a]) for a in ARCHS}, "dlls": {a: sha(dlls[a]) for a in ARCHS}}


DLLS = {a: b"MZ dll of 1.0.1 for " + a.encode() for a in ARCHS}
ZIPS = {a: b"PK zip of 1.0.1 for " + a.encode() for a in ARCHS}
UNPINNED = {"version": "1.0.0", "date": "2026-12-19", "commit": "1" * 40, "pinned": False}
RELEASES = [UNPINNED, release("1.0.1", DLLS, ZIPS)]


def with_changes(version):
    return lambda v: "\n### Fixed\n\n- Something a user notices.\n" if v == version else None


class ReleaseRecordTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.root)

    def test_a_recorded_version_must_be_its_recorded_bytes(self):
        changed = dict(DLLS, x64=DLLS["x64"] + b".")
        cases = [
            ("the recorded bytes", DLLS, ZIPS, None),
            ("a DLL changed", changed, ZIPS, "the DLLs built as 1.0.1 are not the ones releases.json records"),
            ("a zip packed otherwise", DLLS, dict(ZIPS, arm64=b"PK other"),
             "the zips packaged as 1.0.1 are not the ones releases.json records"),
        ]
        for name, dlls, zips, refusal in cases:
            with self.subTest(name):
                made = Made(os.path.join(self.root, name), "1.0.1", dlls, zips)
                problems = record.check(made.builds, made.dist, "1.0.1", RELEASES, with_changes("1.0.1"))
                if refusal is None:
                    self.assertEqual(problems, [])
                else:
                    self.assertEqual(len(problems), 1, problems)
                    self.assertIn(refusal, problems[0])
        made = Made(os.path.join(self.root, "gone"), "1.0.1", DLLS, ZIPS)
        os.remove(os.path.join(made.builds, "x86", "plugins", "Quorvel", "Quorvel.dll"))
        self.assertIn("x86 is missing", record.check(made.builds, made.dist, "1.0.1", RELEASES)[0])

    def test_a_new_version_must_be_higher_and_have_its_changes(self):
        dlls = {a: b"MZ new" + a.encode() for a in ARCHS}
        cases = [
            ("1.0.2", with_changes("1.0.2"), []),
            ("1.1.0", with_changes("1.1.0"), []),
            ("1.0.0", with_changes("1.0.0"), ["1.0.0 is recorded in releases.json without bytes"]),
            ("0.9.9", with_changes("0.9.9"), ["not higher than its last release, 1.0.1"]),
            ("1.0.2", lambda v: None, ["has no changes under its section in CHANGELOG.md"]),
            ("1.0.2", lambda v: "\n### Fixed\n\n", ["has no changes under its section in CHANGELOG.md"]),
        ]
        for version, changelog, refusals in cases:
            with self.subTest(version=version, refusals=refusals):
                made = Made(os.path.join(self.root, version + str(len(refusals))), version, dlls, ZIPS)
                problems = record.check(made.builds, made.dist, version, RELEASES, changelog)
                self.assertEqual(len(problems), len(refusals), problems)
                for problem, refusal in zip(problems, refusals):
                    self.assertIn(refusal, problem)
                    self.assertIn(version, problem)

    def test_a_bare_bump_is_refused(self):
        # The source built as the last version: its DLLs again, or others.
        same = Made(os.path.join(self.root, "same"), "1.0.1", DLLS, ZIPS)
        problems = record.same_as_last(same.builds, RELEASES)
        self.assertEqual(len(problems), 1)
        self.assertIn("gives that release's DLLs byte for byte", problems[0])
        self.assertIn("1.0.1", problems[0])
        other = Made(os.path.join(self.root, "other"), "1.0.1", dict(DLLS, arm64=b"MZ changed"), ZIPS)
        self.assertEqual(record.same_as_last(other.builds, RELEASES), [])

    def test_records_that_cannot_be_taken(self):
        good = release("1.0.1", DLLS, ZIPS)
        cases = [
            ("not JSON", "{", "cannot be read"),
            ("no releases", json.dumps({"releases": []}), "holds no list of releases"),
            ("falling order", json.dumps({"releases": [good, dict(UNPINNED)]}), "not in rising order"),
            ("a hash short", json.dumps({"releases": [dict(good, zips=dict(good["zips"], x64="abc"))]}),
             "are not a SHA-256"),
            ("an architecture missing", json.dumps({"releases": [dict(good, dlls={"x86": "0" * 64})]}),
             "are not a SHA-256"),
            ("no epoch", json.dumps({"releases": [{k: v for k, v in good.items() if k != "source_date_epoch"}]}),
             "has no source_date_epoch"),
            ("a version of another form", json.dumps({"releases": [dict(good, version="1.0")]}), "X.Y.Z"),
        ]
        for name, text, refusal in cases:
            with self.subTest(name):
                path = os.path.join(self.root, name + ".json")
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text)
                with self.assertRaises(record.RecordError) as caught:
                    record.load(path)
                self.assertIn(refusal, str(caught.exception))

    def test_the_tree_records_1_0_1_as_installed_through_plugins_admin(self):
        releases = record.load()
        r = record.find(releases, "1.0.1")
        self.assertEqual(r["commit"][:7], "9e98a1f")
        self.assertEqual(r["zips"], {
            "x86": "4355c04d72cd0cc7bc66f8b2d5afcb4b42bd997b76613867ee2111d2e8b11a76",
            "x64": "6a06737928d4b2166979ed0eb71c4230a613e837bcfb6b955583ce12e5ac16ba",
            "arm64": "44faed932cd7ad96aa262af96552ff8572cc123aa93790b705b1a2a044ca7b4f"})
        # The versions the changelog dates are the record's, with the same dates; but for the
        # project's own version while it is being cut, not recorded yet.
        with open(os.path.join(TOP, "CHANGELOG.md"), encoding="utf-8") as f:
            import re
            dated = re.findall(r"^## \[([0-9.]+)\] - ([0-9-]+)$", f.read(), re.M)
        recorded = [(x["version"], x["date"]) for x in releases]
        cutting = [d for d in dated if d[0] == record.project_version() and d not in recorded]
        self.assertEqual(sorted(set(dated) - set(cutting)), sorted(recorded))

    def test_the_command_line_names_the_version_and_the_record(self):
        out = subprocess.run([sys.executable, os.path.join(TOP, "tools", "release", "record.py"), "epoch", "1.0.1"],
                             capture_output=True, text=True)
        self.assertEqual(out.returncode, 0)
        self.assertEqual(out.stdout.strip(), str(record.find(record.load(), "1.0.1")["source_date_epoch"]))
        out = subprocess.run([sys.executable, os.path.join(TOP, "tools", "release", "record.py"), "epoch", "9.9.9"],
                             capture_output=True, text=True)
        self.assertEqual((out.returncode, out.stdout), (0, ""))


if __name__ == "__main__":
    unittest.main(verbosity=2)
