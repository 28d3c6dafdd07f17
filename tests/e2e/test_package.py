# SPDX-License-Identifier: GPL-3.0-or-later
"""The Debian package as a player gets it: built by scripts/package.sh (CTest's
package.build step), checked by lintian, installed, played through its launcher from a
directory that is not the data directory, and removed without a trace.

As root the package is installed with dpkg -i and purged afterwards, whatever happens in
between. Elsewhere, and when a pivotrix package that this test did not install is already
on the system (it is left alone), the package is unpacked with dpkg -x into a scratch
root and played from there: the launcher finds its data relative to itself.

Environment: PIVOTRIX_PACKAGE_DIR, the directory that holds the built pivotrix_*.deb.
"""

import glob
import gzip
import io
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree

from harness import AFTER_INTRO_S, AUDIBLE, GameSession, file_text

PACKAGE = "pivotrix"
LAUNCHER = "/usr/games/pivotrix"
DPKG_LOCK_PATIENCE_S = 120.0


def package_dir():
    path = os.environ.get("PIVOTRIX_PACKAGE_DIR")
    if not path:
        raise RuntimeError("PIVOTRIX_PACKAGE_DIR is not set: point it at the directory "
                           "where scripts/package.sh built the package (CTest sets it)")
    return path


def package_file():
    found = glob.glob(os.path.join(package_dir(), "pivotrix_*.deb"))
    if len(found) != 1:
        raise RuntimeError("expected one pivotrix_*.deb in %s, found %r"
                           % (package_dir(), found))
    return found[0]


def run(*args):
    return subprocess.run(args, stdin=subprocess.DEVNULL, capture_output=True, text=True)


def dpkg(*args):
    """dpkg, waiting while another package manager holds its lock."""
    deadline = time.monotonic() + DPKG_LOCK_PATIENCE_S
    while True:
        result = run("dpkg", *args)
        if result.returncode == 0 or "locked" not in result.stderr \
                or time.monotonic() > deadline:
            return result
        time.sleep(1.0)


def package_status():
    """dpkg's status of the package ("install ok installed", ...), or None when it has none."""
    result = run("dpkg-query", "-W", "-f=${Status}", PACKAGE)
    status = result.stdout.strip()
    return status if result.returncode == 0 and not status.endswith("not-installed") else None


def files_of(deb):
    """The package's file system as an open tarfile.TarFile."""
    tar = subprocess.run(["dpkg-deb", "--fsys-tarfile", deb], stdin=subprocess.DEVNULL,
                         capture_output=True, check=True).stdout
    return tarfile.open(fileobj=io.BytesIO(tar))


def paths_in(deb):
    """Every path the package holds, absolute ("/usr/games", ...), "/" left out."""
    with files_of(deb) as archive:
        return {os.path.normpath("/" + name) for name in archive.getnames()} - {"/"}


def file_in(deb, path):
    """The contents of one file of the package, e.g. "/usr/share/doc/pivotrix/copyright"."""
    with files_of(deb) as archive:
        return archive.extractfile("." + path).read()


class PackageTest(unittest.TestCase):

    def test_lintian_finds_no_errors(self):
        result = run("lintian", "--fail-on", "error", package_file())
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotIn("E: ", result.stdout)

    def test_dependencies_come_from_the_program_and_name_the_speech_packages(self):
        depends = run("dpkg-deb", "-f", package_file(), "Depends").stdout
        names = {part.split()[0] for part in depends.replace("|", ",").split(",") if part.strip()}
        # From the program's own links (dpkg-shlibdeps), and the speech it loads at run time.
        for needed in ("libc6", "libsdl2-2.0-0", "libsdl2-mixer-2.0-0", "libspeechd2",
                       "speech-dispatcher", "speech-dispatcher-espeak-ng", "libespeak-ng1"):
            self.assertIn(needed, names, depends)
        self.assertEqual(run("dpkg-deb", "-f", package_file(), "Section").stdout.strip(),
                         "games")

    def test_changelog_and_appstream_release_name_the_package_version(self):
        deb = package_file()
        version = run("dpkg-deb", "-f", deb, "Version").stdout.strip()
        changelog = gzip.decompress(file_in(deb, "/usr/share/doc/pivotrix/changelog.gz"))
        self.assertRegex(changelog.decode().splitlines()[0],
                         r"^pivotrix \(%s\) " % re.escape(version))
        metainfo = ElementTree.fromstring(
            file_in(deb, "/usr/share/metainfo/com.orvelle_games.pivotrix.metainfo.xml"))
        self.assertEqual(metainfo.find("releases/release").get("version"), version)

    def test_installed_launcher_plays_from_elsewhere_and_the_package_goes_cleanly(self):
        marker = os.path.join(package_dir(), "installed-by-test")
        status = package_status()
        if os.geteuid() == 0 and (status is None or os.path.exists(marker)):
            self.install_play_and_purge(marker, leftover=status is not None)
        else:
            sys.stderr.write("e2e: %s: playing the unpacked package from a scratch root\n"
                             % ("pivotrix is installed and not by this test" if status
                                else "not root"))
            root = tempfile.mkdtemp(prefix="pivotrix-package-")
            self.addCleanup(shutil.rmtree, root, ignore_errors=True)
            result = run("dpkg", "-x", package_file(), root)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.play(root + LAUNCHER)

    def install_play_and_purge(self, marker, leftover):
        deb = package_file()
        if leftover:        # an earlier run of this test was stopped before its cleanup
            result = self.purge(marker)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        paths = paths_in(deb)
        new_paths = {p for p in paths if not os.path.lexists(p)}
        self.assertIn(LAUNCHER, new_paths)
        with open(marker, "w"):
            pass
        self.addCleanup(self.purge, marker)
        result = dpkg("-i", deb)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

        listed = set(dpkg("-L", PACKAGE).stdout.split("\n")) - {""}
        self.assertEqual(paths, listed - {"/."}, "dpkg -L should list what the package holds")
        for path in listed:
            self.assertTrue(os.path.lexists(path), "%s is not installed" % path)

        self.play(LAUNCHER)

        result = self.purge(marker)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIsNone(package_status())
        self.assertEqual(sorted(p for p in new_paths if os.path.lexists(p)), [],
                         "paths of the package left after its removal")

    @staticmethod
    def purge(marker):
        """Removes the package and the mark that this test installed it."""
        result = dpkg("-P", PACKAGE)
        if result.returncode == 0 and os.path.exists(marker):
            os.remove(marker)
        return result

    def play(self, launcher):
        """The launcher, run from an empty directory: the intro is heard, the menu speaks,
        the instructions come from the data directory, and Escape ends with status 0."""
        first_line = file_text("instructions.txt").splitlines(keepends=True)[0]
        with GameSession(binary=launcher, sounds=False, files=False) as s:
            self.assertEqual(os.listdir(s.game_dir), [])
            s.wait_window()
            s.wait_audio_seconds(AFTER_INTRO_S)
            self.assertGreater(s.audio_loudest(0.0, 3.0), AUDIBLE,
                               "the intro should be audible in the first seconds\n"
                               + s.describe())
            s.wait_said("start game")
            self.assertEqual(s.press("Down"), ["instructions"], s.describe())
            s.press("Return")
            self.assertEqual(s.press("Down"), [first_line], s.describe())
            s.press("Escape", text="instructions")
            self.assertEqual(s.quit(), 0, s.describe())
            self.assertTrue(os.path.isdir(s.config_dir), s.describe())


if __name__ == "__main__":
    unittest.main()
