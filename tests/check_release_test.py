#!/usr/bin/env python3
"""check_release_test.py DIST: tools/check-release takes the packaged entries and zips in
DIST, and refuses each kind of broken release with a message that names the fault."""
import hashlib
import json
import os
import subprocess
import sys
import tempfile
import unittest
import zipfile

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CHECK = os.path.join(TOP, "tools", "check-release")
DIST = None
ARCHES = ("x86", "x64", "arm64")


def run_check(entry, zip_path, arch):
    result = subprocess.run([sys.executable, CHECK, entry, zip_path, arch], capture_output=True, text=True)
    return result.returncode, result.stdout


class CheckReleaseTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        with open(os.path.join(DIST, "SHA256SUMS"), encoding="ascii") as f:
            self.zips = {line.split()[1].rsplit("-", 1)[1][:-4]: os.path.join(DIST, line.split()[1]) for line in f}
        self.assertEqual(sorted(self.zips), sorted(ARCHES), "SHA256SUMS covers the three zips")

    def entry(self, arch):
        with open(os.path.join(DIST, "plugin-list-%s.json" % arch), encoding="utf-8") as f:
            return json.load(f)

    def write_entry(self, entry):
        path = os.path.join(self.tmp.name, "entry.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(entry, f)
        return path

    def expect_refused(self, entry, zip_path, arch, message):
        code, out = run_check(self.write_entry(entry), zip_path, arch)
        self.assertEqual(code, 1, out)
        self.assertIn("FAIL: " + message, out)
        self.assertEqual(out.count("FAIL:"), 1, "only the one fault is reported:\n" + out)

    def test_the_packaged_releases_pass(self):
        for arch in ARCHES:
            code, out = run_check(os.path.join(DIST, "plugin-list-%s.json" % arch), self.zips[arch], arch)
            self.assertEqual(code, 0, out)
            self.assertNotIn("FAIL", out)

    def test_wrong_hash(self):
        entry = self.entry("x64")
        entry["id"] = entry["id"][:-1] + ("0" if entry["id"][-1] != "0" else "1")
        self.expect_refused(entry, self.zips["x64"], "x64", "wrong hash")

    def test_dll_in_a_subfolder(self):
        with zipfile.ZipFile(self.zips["x86"]) as z:
            dll = z.read("Quorvel.dll")
        nested = os.path.join(self.tmp.name, "nested.zip")
        with zipfile.ZipFile(nested, "w") as z:
            z.writestr("Quorvel/Quorvel.dll", dll)
        entry = self.entry("x86")
        with open(nested, "rb") as f:
            entry["id"] = hashlib.sha256(f.read()).hexdigest()
        self.expect_refused(entry, nested, "x86", "the zip has no Quorvel.dll at its root (it is in a subfolder")

    def test_version_mismatch(self):
        entry = self.entry("arm64")
        entry["version"] = "9.9.9"
        self.expect_refused(entry, self.zips["arm64"], "arm64", "version mismatch")

    def test_wrong_architecture(self):
        entry = self.entry("x86")
        with open(self.zips["x64"], "rb") as f:
            entry["id"] = hashlib.sha256(f.read()).hexdigest()
        self.expect_refused(entry, self.zips["x64"], "x86", "wrong architecture: the DLL is for x64")

    def test_a_malformed_version_or_a_missing_field(self):
        entry = self.entry("x64")
        entry["version"] = "1.0.0.0.0"
        del entry["homepage"]
        code, out = run_check(self.write_entry(entry), self.zips["x64"], "x64")
        self.assertEqual(code, 1, out)
        self.assertIn("FAIL: the entry lacks homepage", out)
        self.assertIn("FAIL: version '1.0.0.0.0' is not", out)


if __name__ == "__main__":
    if len(sys.argv) < 2 or not os.path.isfile(os.path.join(sys.argv[1], "SHA256SUMS")):
        sys.exit("check_release_test.py: give the dist folder that tools/package.sh wrote")
    DIST = sys.argv.pop(1)
    unittest.main(verbosity=2)
