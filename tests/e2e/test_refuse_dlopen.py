# SPDX-License-Identifier: GPL-3.0-or-later
"""The preload library that makes a shared library look absent (GameSession(refuse=...)):
it refuses the listed sonames, however they are asked for, and nothing else."""

import os
import shutil
import subprocess
import unittest

from harness import ESPEAK_SONAME, SPEECHD_SONAME, preload_path

# For each (list, library) pair on the command line: sets PIVOTRIX_REFUSE_DLOPEN to the list
# ("-" for unset), loads the library with dlopen (through ctypes) and prints "loaded" or the
# loader's error. The preload library reads the variable at each call.
_LOADER = """
import ctypes, os, sys
args = sys.argv[1:]
for refuse, name in zip(args[::2], args[1::2]):
    os.environ.pop("PIVOTRIX_REFUSE_DLOPEN", None)
    if refuse != "-":
        os.environ["PIVOTRIX_REFUSE_DLOPEN"] = refuse
    try:
        ctypes.CDLL(name)
        print("loaded")
    except OSError as e:
        print(e)
"""


def installed_path(soname):
    """Where the dynamic loader finds `soname`, from its cache."""
    ldconfig = shutil.which("ldconfig", path=os.pathsep.join(
        [os.environ.get("PATH", os.defpath), "/usr/sbin", "/sbin"]))
    listing = subprocess.run([ldconfig, "-p"], capture_output=True, text=True,
                             check=True).stdout
    for line in listing.splitlines():
        name, _, path = line.strip().partition(" => ")
        if name.split(" (")[0] == soname:
            return path
    raise AssertionError("%s is not in the loader's cache:\n%s" % (soname, listing))


class RefuseDlopenTest(unittest.TestCase):

    def test_listed_sonames_are_refused_by_name_or_path_and_others_load(self):
        both = SPEECHD_SONAME + ":" + ESPEAK_SONAME
        refused = SPEECHD_SONAME + ": refused by PIVOTRIX_REFUSE_DLOPEN"
        full_path = installed_path(SPEECHD_SONAME)
        cases = [
            # (PIVOTRIX_REFUSE_DLOPEN, library asked for, refused?)
            (SPEECHD_SONAME, SPEECHD_SONAME, True),
            (SPEECHD_SONAME, full_path, True),
            ("/elsewhere/" + SPEECHD_SONAME, SPEECHD_SONAME, True),
            (both, SPEECHD_SONAME, True),
            (ESPEAK_SONAME + ":" + SPEECHD_SONAME, full_path, True),
            (ESPEAK_SONAME, SPEECHD_SONAME, False),
            ("libspeechd.so", SPEECHD_SONAME, False),
            ("", SPEECHD_SONAME, False),
            (None, SPEECHD_SONAME, False),
        ]
        args = [a for refuse, name, _ in cases for a in ("-" if refuse is None else refuse, name)]
        r = subprocess.run(["python3", "-c", _LOADER] + args,
                           env=dict(os.environ, LD_PRELOAD=preload_path()),
                           capture_output=True, text=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(len(r.stdout.splitlines()), len(cases), r.stdout + r.stderr)
        for (refuse, name, is_refused), said in zip(cases, r.stdout.splitlines()):
            with self.subTest(refuse=refuse, name=name):
                if is_refused:
                    self.assertIn(refused, said)
                else:
                    self.assertEqual(said, "loaded")


if __name__ == "__main__":
    unittest.main()
