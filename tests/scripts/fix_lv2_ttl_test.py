#!/usr/bin/env python3
"""The LV2 version that scripts/fix-lv2-ttl.py derives from the product version.

LV2 hosts read an odd lv2:minorVersion or lv2:microVersion, or a minor version
of 0, as a development build and may hide or flag it. Every release must come
out even, non-zero and ordered after the release before it; doap:revision
carries the product version as written.

Runs the script as the build does, on a small bundle of its own.

Usage: fix_lv2_ttl_test.py [PATH_TO_fix-lv2-ttl.py]
"""

import pathlib
import re
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "fix-lv2-ttl.py"

DSP = """@prefix doap:  <http://usefulinc.com/ns/doap#> .
@prefix foaf:  <http://xmlns.com/foaf/0.1/> .
@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .

<https://example.invalid/plugin>
\ta lv2:Plugin ;
\tdoap:name "Plugin" ;
\tlv2:minorVersion 1 ;
\tlv2:microVersion 1 ;
\tdoap:maintainer [
\t\ta foaf:Person ;
\t\tfoaf:name "Maker" ;
\t\tfoaf:homepage <> ;
\t\tfoaf:mbox <> ;
\t] ;
\tdoap:release [
\t\ta doap:Version ;
\t\tdoap:revision "0.0.0" ;
\t] .
"""

MANIFEST = """@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .
@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .

<https://example.invalid/plugin>
\ta lv2:Plugin ;
\trdfs:seeAlso <dsp.ttl> .
"""


def lv2_version(product_version):
    """(minor, micro, revision) that the script writes for a product version."""
    with tempfile.TemporaryDirectory() as folder:
        bundle = pathlib.Path(folder)
        (bundle / "dsp.ttl").write_text(DSP, encoding="utf-8")
        (bundle / "manifest.ttl").write_text(MANIFEST, encoding="utf-8")
        done = subprocess.run(
            [sys.executable, str(SCRIPT), str(bundle), "--version=" + product_version,
             "--website=https://example.invalid"],
            capture_output=True, text=True)
        if done.returncode != 0:
            raise AssertionError("fix-lv2-ttl.py --version=%s failed: %s" % (product_version, done.stderr))
        text = (bundle / "dsp.ttl").read_text(encoding="utf-8")

    def one(pattern):
        found = re.findall(pattern, text)
        if len(found) != 1:
            raise AssertionError("%r found %d times in:\n%s" % (pattern, len(found), text))
        return found[0]

    return (int(one(r"lv2:minorVersion (\d+) ;")), int(one(r"lv2:microVersion (\d+) ;")),
            one(r'doap:revision "([^"]*)" ;'))


class Lv2Version(unittest.TestCase):
    # Releases in the order they would ship, with the LV2 minor and micro
    # versions each must get: minor 2 * (100 * major + minor), micro 2 * patch.
    RELEASES = [
        ("0.2.0", 4, 0),
        ("1.0.0", 200, 0),
        ("1.0.2", 200, 4),
        ("1.3.0", 206, 0),
        ("1.3.7", 206, 14),
        ("1.99.0", 398, 0),
        ("2.0.0", 400, 0),
        ("2.0.2", 400, 4),
        ("2.10.14", 420, 28),
        ("10.0.0", 2000, 0),
    ]

    def test_each_release_is_even_and_after_the_one_before(self):
        before = None
        for version, minor, micro in self.RELEASES:
            with self.subTest(version=version):
                got_minor, got_micro, revision = lv2_version(version)
                self.assertEqual((got_minor, got_micro), (minor, micro))
                self.assertEqual(revision, version)
                # What an LV2 host calls a development build.
                self.assertFalse(got_minor == 0 or got_minor % 2 or got_micro % 2,
                                 "minor %d, micro %d read as a development build" % (got_minor, got_micro))
                if before is not None:
                    self.assertLess(before[1:], (got_minor, got_micro), "not after " + before[0])
                before = (version, got_minor, got_micro)

if __name__ == "__main__":
    if len(sys.argv) > 1:
        SCRIPT = pathlib.Path(sys.argv.pop(1)).resolve()
    unittest.main(verbosity=2)
