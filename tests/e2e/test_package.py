# SPDX-License-Identifier: GPL-3.0-or-later
"""The Debian packages as a distribution and a player get them: the game (pivotrix), its
shared library (liborvellegames2) and the library's development files
(liborvellegames-dev), built by scripts/package.sh (CTest's package.build step), checked
by lintian and the AppStream tools, resolved by apt on a minimal Debian root with and
without recommends, played through its launcher from a directory that is not the data
directory, with Speech Dispatcher and with espeak-ng alone, removed and purged without a
trace, and built a second time elsewhere to the same bytes.

A minimal root ("apt's view of a clean root") is a dpkg status that holds what a minimal
Debian system has (its required and essential packages and their dependencies, as apt
resolves them); apt-get --simulate resolves the package against it without a privilege
and without touching the system.

As root the package is installed with dpkg -i, removed and purged afterwards, whatever
happens in between. Elsewhere, and when one of the packages that this test did not install
is already on the system (it is left alone), the packages are unpacked with dpkg -x into a
scratch root and the game played from there: the launcher finds its data relative to
itself, and the library through LD_LIBRARY_PATH.

Environment: PIVOTRIX_PACKAGE_DIR, the directory that holds the built packages;
PIVOTRIX_REFUSE_DLOPEN_LIB, for the game without Speech Dispatcher's client.
"""

import filecmp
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

from harness import (AFTER_INTRO_S, AUDIBLE, NO_VOICE, SPEECHD_SONAME, ESPEAK_SONAME,
                     GameSession, first_line, source_dir)

PACKAGE = "pivotrix"
LIBRARY_PACKAGE = "liborvellegames2"
DEV_PACKAGE = "liborvellegames-dev"
PACKAGES = [LIBRARY_PACKAGE, DEV_PACKAGE, PACKAGE]
LIBRARY_SONAME = "liborvellegames.so.2"
LIBRARY_FILE = LIBRARY_SONAME + ".0"     # the library's version, 2.0
LIBRARY_DIR = "/usr/lib/x86_64-linux-gnu"
LAUNCHER = "/usr/games/pivotrix"
PROGRAM = "/usr/lib/games/pivotrix/pivotrix"
DATA_DIR = "/usr/share/games/pivotrix"
APP_ID = "com.orvelle_games.pivotrix"
METAINFO = "/usr/share/metainfo/%s.metainfo.xml" % APP_ID
DESKTOP_ENTRY = "/usr/share/applications/%s.desktop" % APP_ID
COPYRIGHT = "/usr/share/doc/pivotrix/copyright"
# Speech Dispatcher with its client and voice, and xdg-open for the donation page.
RECOMMENDS = ["speech-dispatcher", "speech-dispatcher-espeak-ng", "libspeechd2", "xdg-utils"]
# The braille display's server; the game loads its client library at run time, when present.
SUGGESTS = ["brltty"]
BRLAPI_SONAME = "libbrlapi.so.0.8"
# The fallback voice: loaded at run time by the library, so dpkg-shlibdeps cannot find it.
FALLBACK_VOICE = "libespeak-ng1"
DPKG_LOCK_PATIENCE_S = 120.0
BUILD_TIMEOUT_S = 900.0


def package_dir():
    path = os.environ.get("PIVOTRIX_PACKAGE_DIR")
    if not path:
        raise RuntimeError("PIVOTRIX_PACKAGE_DIR is not set: point it at the directory "
                           "where scripts/package.sh built the package (CTest sets it)")
    return path


def package_file(name=PACKAGE):
    found = glob.glob(os.path.join(package_dir(), name + "_*.deb"))
    if len(found) != 1:
        raise RuntimeError("expected one %s_*.deb in %s, found %r"
                           % (name, package_dir(), found))
    return found[0]


def package_files():
    return [package_file(name) for name in PACKAGES]


def run(*args, **kw):
    return subprocess.run(args, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          **kw)


def dpkg(*args):
    """dpkg, waiting while another package manager holds its lock."""
    deadline = time.monotonic() + DPKG_LOCK_PATIENCE_S
    while True:
        result = run("dpkg", *args)
        if result.returncode == 0 or "locked" not in result.stderr \
                or time.monotonic() > deadline:
            return result
        time.sleep(1.0)


def package_status(name=PACKAGE):
    """dpkg's status of a package ("install ok installed", ...), or None when it has none."""
    result = run("dpkg-query", "-W", "-f=${Status}", name)
    status = result.stdout.strip()
    return status if result.returncode == 0 and not status.endswith("not-installed") else None


def field(deb, name):
    return run("dpkg-deb", "-f", deb, name).stdout.strip()


def names_in(relations):
    """The package names of a Depends-like field ("a (>= 1), b | c" -> {"a", "b", "c"})."""
    return {part.split()[0] for part in re.split(r"[,|]", relations) if part.strip()}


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


def needed_libraries(program):
    """The sonames the program links (its DT_NEEDED entries)."""
    dynamic = run("readelf", "--dynamic", "--wide", program).stdout
    return set(re.findall(r"\(NEEDED\)\s+Shared library: \[([^]]+)\]", dynamic))


def providers(soname):
    """The installed packages that hold a library of this name."""
    found = run("dpkg-query", "-S", "*/" + soname).stdout
    return {holder.split(":")[0] for line in found.splitlines() if ": " in line
            for holder in line.split(": ")[0].split(", ")}


def source_date_epoch():
    """What scripts/package.sh took the time stamps from, for a copy of the tree that has
    no git history of its own."""
    return os.environ.get("SOURCE_DATE_EPOCH") or run(
        os.path.join(source_dir(), "scripts", "source-date.sh"), check=True).stdout.strip()


def git_files():
    """The source tree's files as git knows them (tracked and new, not ignored), or None
    when git is not installed or the tree is no git work tree of its own (a release
    tarball, a copy without .git)."""
    if shutil.which("git") is None:
        return None
    top = run("git", "-C", source_dir(), "rev-parse", "--show-toplevel")
    if top.returncode != 0 or os.path.realpath(top.stdout.strip()) != \
            os.path.realpath(source_dir()):
        return None
    listed = run("git", "-C", source_dir(), "ls-files", "-z", "--cached", "--others",
                 "--exclude-standard", check=True)
    return list(filter(None, listed.stdout.split("\0")))


def copy_source(destination):
    """The source tree's files as git knows them, or all of it but the build trees
    outside a git tree."""
    names = git_files()
    if names is None:
        shutil.copytree(source_dir(), destination, symlinks=True,
                        ignore=shutil.ignore_patterns("build*", "__pycache__"))
        return
    for name in names:
        origin = os.path.join(source_dir(), name)
        if os.path.lexists(origin):
            target = os.path.join(destination, name)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copy2(origin, target, follow_symlinks=False)


def appstream_knows_the_developer_tag():
    """AppStream 1.0 (Debian 13) and later; 0.16 (Debian 12) reads past the tag."""
    version = run("appstreamcli", "--version").stdout.split(":")[-1].strip()
    return tuple(int(part) for part in re.findall(r"\d+", version)[:2]) >= (1, 0)


def compose_hints(report):
    """The hints of an appstreamcli compose report ("I: asv-unknown-tag"), less the one an
    AppStream that does not know the developer tag gives for it."""
    plain = re.sub(r"\x1b\[[0-9;]*m", "", report)
    hints = re.findall(r"^\s*([EWI]: \S+)\n(?:\s*(`\S*` - \S+))?", plain, re.M)
    older = not appstream_knows_the_developer_tag()
    return [hint for hint, where in hints
            if not (older and hint == "I: asv-unknown-tag" and where.endswith(" - developer"))]


def differences(first, second):
    """What tells two packages apart: control fields and data members, for the report."""
    found = []
    for name in ("-I", "-c"):
        one, two = run("dpkg-deb", name, first).stdout, run("dpkg-deb", name, second).stdout
        if one != two:
            found.append("dpkg-deb %s differs:\n%s\n---\n%s" % (name, one, two))
    with files_of(first) as a, files_of(second) as b:
        for member in a.getmembers():
            if member.isfile():
                other = b.extractfile(member.name).read() if member.name in b.getnames() \
                    else None
                if a.extractfile(member).read() != other:
                    found.append("%s differs" % member.name)
    return "\n".join(found) or "the archives' own headers differ"


class MinimalRoot:
    """apt's view of a minimal Debian root, in a scratch directory."""

    def __init__(self, scratch):
        self.status = os.path.join(scratch, "status")
        empty = os.path.join(scratch, "empty-status")
        open(empty, "w").close()
        essentials = run("dpkg-query", "-W", "-f=${Package}\t${Priority}\t${Essential}\n")
        minimal = [line.split("\t")[0] for line in essentials.stdout.splitlines()
                   if line.split("\t")[1] == "required" or line.split("\t")[2] == "yes"]
        base = self.simulate(empty, minimal, recommends=False)
        stanzas = run("apt-cache", "show", "--no-all-versions",
                      *("%s=%s" % item for item in base.items())).stdout.strip()
        with open(self.status, "w") as f:
            for stanza in stanzas.split("\n\n"):
                f.write(stanza.replace("\n", "\nStatus: install ok installed\n", 1) + "\n\n")

    @staticmethod
    def simulate(status, packages, recommends):
        """{package: version} that apt-get would install on the root that `status` holds."""
        result = run("apt-get", "install", "--simulate", "-o", "Dir::State::status=" + status,
                     "-o", "Debug::NoLocking=1",
                     "-o", "APT::Install-Recommends=%d" % recommends, *packages)
        if result.returncode != 0:
            raise AssertionError("apt-get could not resolve %s:\n%s%s"
                                 % (packages, result.stdout[-3000:], result.stderr))
        return dict(re.findall(r"^Inst (\S+) \((\S+) ", result.stdout, re.M))

    def install(self, debs, recommends):
        return set(self.simulate(self.status, debs, recommends))


class PackageTest(unittest.TestCase):

    def unpacked(self, *debs):
        """The packages (the game's by default) unpacked with dpkg -x into a scratch root,
        removed afterwards."""
        root = tempfile.mkdtemp(prefix="pivotrix-package-")
        self.addCleanup(shutil.rmtree, root, ignore_errors=True)
        for deb in debs or [package_file()]:
            result = run("dpkg", "-x", deb, root)
            self.assertEqual(result.returncode, 0, result.stderr)
        return root

    def test_lintian_reports_nothing_without_a_written_reason(self):
        # Every tag a package still raises is overridden, with its reason, in
        # packaging/lintian-overrides or packaging/liborvellegames-runtime/lintian-overrides*.in.
        result = run("lintian", "--pedantic", "--display-info", "--info",
                     "--display-experimental", "--fail-on", "error,warning,info,pedantic",
                     *package_files())
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(re.findall(r"^[EWIPX]: .*", result.stdout, re.M), [], result.stdout)

    def test_files_lie_where_debian_puts_a_games_files(self):
        deb = package_file()
        paths = paths_in(deb)
        for path in (LAUNCHER, PROGRAM, DATA_DIR + "/sounds/game-intro.ogg",
                     DATA_DIR + "/files/instructions.txt", METAINFO, DESKTOP_ENTRY,
                     COPYRIGHT, "/usr/share/man/man6/pivotrix.6.gz"):
            self.assertIn(path, paths)
        self.assertEqual([p for p in paths if p.startswith(("/usr/bin", "/usr/share/pivotrix",
                                                             "/usr/libexec", "/etc", "/var"))],
                         [])
        self.assertEqual(field(deb, "Section"), "games")
        # Stripped as dh_strip strips: no symbol table, no .comment, no .note.
        program = self.unpacked(deb) + PROGRAM
        sections = set(re.findall(r"^\s*\[\s*\d+\]\s+(\S+)",
                                  run("readelf", "--section-headers", "--wide",
                                      program).stdout, re.M))
        self.assertIn(".text", sections)
        self.assertEqual(sections & {".symtab", ".strtab", ".comment", ".note"}, set(),
                         sections)

    def test_catalogues_lie_where_gettext_looks(self):
        # The library's catalogue goes with the shared library, the game's with the game.
        paths = {"pivotrix": paths_in(package_file()),
                 "liborvellegames": paths_in(package_file(LIBRARY_PACKAGE))}
        with open(os.path.join(source_dir(), "po", "LINGUAS")) as f:
            languages = [line.strip() for line in f if line.strip() and line[0] != "#"]
        self.assertIn("de", languages)
        for language in languages:
            for domain in ("pivotrix", "liborvellegames"):
                self.assertIn("/usr/share/locale/%s/LC_MESSAGES/%s.mo" % (language, domain),
                              paths[domain])
            self.assertIn("%s/files/%s/instructions.txt" % (DATA_DIR, language),
                          paths["pivotrix"])

    def test_depends_only_on_what_the_game_cannot_start_or_speak_without(self):
        deb, library = package_file(), package_file(LIBRARY_PACKAGE)
        root = self.unpacked(deb, library)
        program = root + PROGRAM
        library_file = root + LIBRARY_DIR + "/" + LIBRARY_SONAME
        # The speech libraries and the braille client are loaded at run time by name, not
        # linked, by the game's library.
        for linked in (needed_libraries(program), needed_libraries(library_file)):
            self.assertEqual(linked & {SPEECHD_SONAME, ESPEAK_SONAME, BRLAPI_SONAME}, set(),
                             linked)
        strings = run("strings", library_file).stdout.splitlines()
        self.assertIn(SPEECHD_SONAME, strings)
        self.assertIn(ESPEAK_SONAME, strings)
        self.assertIn(BRLAPI_SONAME, strings)
        # dpkg-shlibdeps' share: one package for each linked library, nothing else; the
        # game's own library comes from its package of the same build, and the library
        # depends on the fallback voice it loads.
        self.assertIn(LIBRARY_SONAME, needed_libraries(program))
        self.assertIn("%s (= %s)" % (LIBRARY_PACKAGE, field(deb, "Version")),
                      field(deb, "Depends"))
        for package, binary, loaded in ((deb, program, set()),
                                        (library, library_file, {FALLBACK_VOICE})):
            depends = names_in(field(package, "Depends"))
            from_links = set()
            for soname in needed_libraries(binary):
                holders = ({LIBRARY_PACKAGE} if soname == LIBRARY_SONAME
                           else providers(soname)) & depends
                self.assertTrue(holders, "no dependency of %s holds %s: %s"
                                % (package, soname, sorted(depends)))
                from_links |= holders
            self.assertEqual(depends, from_links | loaded, package)
            self.assertEqual(depends & set(RECOMMENDS), set())
            self.assertEqual(depends & set(SUGGESTS), set())
        self.assertEqual([name.strip() for name in field(deb, "Recommends").split(",")],
                         RECOMMENDS)
        self.assertEqual([name.strip() for name in field(deb, "Suggests").split(",")],
                         SUGGESTS)

    def test_a_minimal_root_takes_it_with_and_without_recommends(self):
        if not run("apt-cache", "show", "--no-all-versions", FALLBACK_VOICE).stdout:
            self.skipTest("apt knows no %s: its package lists are missing (apt-get update)"
                          % FALLBACK_VOICE)
        debs = [os.path.abspath(deb) for deb in package_files()]
        scratch = tempfile.mkdtemp(prefix="pivotrix-apt-")
        self.addCleanup(shutil.rmtree, scratch, ignore_errors=True)
        root = MinimalRoot(scratch)
        bare = root.install(debs, recommends=False)
        self.assertEqual(set(PACKAGES) - bare, set(), sorted(bare))
        self.assertIn(FALLBACK_VOICE, bare)
        self.assertEqual(bare & set(RECOMMENDS), set(), sorted(bare))
        full = root.install(debs, recommends=True)
        self.assertEqual(set(RECOMMENDS) - full, set(), sorted(full))
        self.assertLess(bare, full)

    def test_the_library_packages_hold_the_library_and_what_a_game_is_built_with(self):
        library, dev = package_file(LIBRARY_PACKAGE), package_file(DEV_PACKAGE)
        self.assertEqual(field(library, "Section"), "libs")
        self.assertEqual(field(dev, "Section"), "libdevel")
        self.assertEqual(field(dev, "Depends"),
                         "%s (= %s)" % (LIBRARY_PACKAGE, field(library, "Version")))
        self.assertEqual({p for p in paths_in(library) if p.startswith(LIBRARY_DIR + "/")},
                         {LIBRARY_DIR + "/" + LIBRARY_SONAME,
                          LIBRARY_DIR + "/" + LIBRARY_FILE})
        dev_paths = paths_in(dev)
        for path in ("/usr/include/liborvellegames/liborvellegames.hpp",
                     LIBRARY_DIR + "/liborvellegames.so",
                     LIBRARY_DIR + "/pkgconfig/liborvellegames.pc",
                     LIBRARY_DIR + "/cmake/liborvellegames/liborvellegames-config.cmake",
                     LIBRARY_DIR + "/cmake/liborvellegames/liborvellegames-config-version.cmake",
                     "/usr/share/doc/liborvellegames-dev/html/index.html"):
            self.assertIn(path, dev_paths)
        # dpkg-shlibdeps takes the dependency of a game that links the library from here,
        # and dpkg's trigger refreshes the linker's cache.
        control = tempfile.mkdtemp(prefix="pivotrix-control-")
        self.addCleanup(shutil.rmtree, control, ignore_errors=True)
        self.assertEqual(run("dpkg-deb", "--control", library, control).returncode, 0)
        with open(os.path.join(control, "shlibs")) as f:
            self.assertEqual(f.read().strip(), "liborvellegames %s %s (>= %s)"
                             % (LIBRARY_SONAME.rsplit(".", 1)[1], LIBRARY_PACKAGE,
                                field(library, "Version")))
        with open(os.path.join(control, "triggers")) as f:
            self.assertEqual(f.read().strip(), "activate-noawait ldconfig")

    def test_copyright_is_machine_readable_and_gpl3_or_later(self):
        for name in PACKAGES:
            self.assertEqual(file_in(package_file(name), "/usr/share/doc/%s/copyright" % name),
                             file_in(package_file(), COPYRIGHT))
        text = file_in(package_file(), COPYRIGHT).decode()
        paragraphs = [dict(re.findall(r"^(\S[^:]*): ?(.*)$", p, re.M))
                      for p in text.strip().split("\n\n")]
        self.assertEqual(paragraphs[0]["Format"],
                         "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
        everything = next(p for p in paragraphs if p.get("Files") == "*")
        self.assertEqual(everything["License"], "GPL-3.0-or-later")
        self.assertIn("Orvelle Games", everything["Copyright"])
        self.assertIn("/usr/share/common-licenses/GPL-3", text)

    def test_changelog_and_appstream_release_name_the_package_version(self):
        deb = package_file()
        version = field(deb, "Version")
        changelog = gzip.decompress(file_in(deb, "/usr/share/doc/pivotrix/changelog.gz"))
        for name in PACKAGES:
            self.assertEqual(field(package_file(name), "Version"), version)
            self.assertEqual(gzip.decompress(file_in(package_file(name),
                                                     "/usr/share/doc/%s/changelog.gz" % name)),
                             changelog)
        lines = changelog.decode().splitlines()
        self.assertRegex(lines[0], r"^pivotrix \(%s\) " % re.escape(version))
        signature = next(line for line in lines if line.startswith(" -- "))
        self.assertTrue(signature.startswith(" -- %s  " % field(deb, "Maintainer")), signature)
        metainfo = ElementTree.fromstring(file_in(deb, METAINFO))
        self.assertEqual(metainfo.find("releases/release").get("version"), version)

    def test_a_tree_without_git_is_dated_by_its_changelog(self):
        # A release tarball's tree: the script and the changelog, no .git around them.
        tree = tempfile.mkdtemp(prefix="pivotrix-tarball-")
        self.addCleanup(shutil.rmtree, tree, ignore_errors=True)
        for name in ("scripts/source-date.sh", "packaging/changelog.in"):
            os.makedirs(os.path.join(tree, os.path.dirname(name)), exist_ok=True)
            shutil.copy2(os.path.join(source_dir(), name), os.path.join(tree, name))
        dated = run(os.path.join(tree, "scripts", "source-date.sh"))
        self.assertEqual(dated.returncode, 0, dated.stderr)
        changelog = os.path.join(tree, "changelog")
        with open(changelog, "wb") as f:
            f.write(gzip.decompress(file_in(package_file(),
                                            "/usr/share/doc/pivotrix/changelog.gz")))
        released = run("dpkg-parsechangelog", "-l", changelog, "-S", "Timestamp")
        self.assertEqual(released.returncode, 0, released.stderr)
        self.assertEqual(dated.stdout.strip(), released.stdout.strip())

    def test_appstream_data_tells_software_centres_what_they_need(self):
        deb = package_file()
        metainfo = ElementTree.fromstring(file_in(deb, METAINFO))
        self.assertEqual(metainfo.findtext("project_license"), "GPL-3.0-or-later")
        self.assertEqual(metainfo.findtext("metadata_license"), "FSFAP")
        urls = {url.get("type"): url.text for url in metainfo.findall("url")}
        self.assertEqual(urls["homepage"], field(deb, "Homepage"))
        self.assertEqual(sorted(urls), ["bugtracker", "donation", "homepage"])
        rating = metainfo.find("content_rating")
        self.assertEqual(rating.get("type"), "oars-1.1")
        self.assertEqual({a.get("id"): a.text for a in rating.findall("content_attribute")},
                         {"money-purchasing": "mild"})
        entry = file_in(deb, DESKTOP_ENTRY).decode()
        keywords = re.search(r"^Keywords=(.*)$", entry, re.M).group(1)
        self.assertEqual([k.text for k in metainfo.findall("keywords/keyword")],
                         [k for k in keywords.split(";") if k])
        description = " ".join(" ".join(metainfo.find("description").itertext()).split())
        for words in ("graphical desktop session", "no voice is heard"):
            self.assertIn(words, description)
            self.assertIn(words, " ".join(field(deb, "Description").split()))

        root = self.unpacked(deb)
        result = run(os.path.join(source_dir(), "packaging", "validate-metainfo.sh"),
                     root + METAINFO)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        catalog = os.path.join(root, "catalog")
        result = run("appstreamcli", "compose", "--no-color", "--print-report=full",
                     "--origin=pivotrix", "--result-root=" + catalog,
                     "--hints-dir=" + os.path.join(catalog, "hints"), root)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(compose_hints(result.stdout), [], result.stdout)
        with gzip.open(os.path.join(catalog, "usr/share/swcatalog/xml/pivotrix.xml.gz")) as f:
            composed = f.read()
        component = ElementTree.fromstring(composed).find("component")
        self.assertEqual(component.findtext("id"), APP_ID)
        self.assertIsNotNone(component.find("icon"), composed.decode())

    def test_launcher_answers_help_and_version_and_starts_nothing(self):
        root = self.unpacked()
        started = os.path.join(root, "game-started")
        # A stand-in for the game shows whether the launcher started it.
        with open(root + PROGRAM, "w") as f:
            f.write("#!/bin/sh\necho \"$@\" > %s\n" % started)
        version = field(package_file(), "Version")
        for option in ("--help", "-h"):
            usage = run(root + LAUNCHER, option)
            self.assertEqual(usage.returncode, 0, usage.stderr)
            lines = usage.stdout.splitlines()
            self.assertEqual(lines[0], "Usage: pivotrix [-h | --help | -V | --version]")
            self.assertEqual(len([line for line in lines if line.startswith("Keys: ")]), 1,
                             lines)
            self.assertIn("graphical desktop session", usage.stdout)
            self.assertIn("pivotrix(6)", usage.stdout)
        for option in ("--version", "-V"):
            answer = run(root + LAUNCHER, option)
            self.assertEqual((answer.returncode, answer.stdout), (0, "pivotrix %s\n" % version))
        self.assertFalse(os.path.exists(started), "the launcher started the game")
        # Anything else goes to the game, which ignores it.
        self.assertEqual(run(root + LAUNCHER, "--fullscreen").returncode, 0)
        with open(started) as f:
            self.assertEqual(f.read(), "--fullscreen\n")

    def test_installed_package_plays_with_and_without_speech_dispatcher_and_goes(self):
        marker = os.path.join(package_dir(), "installed-by-test")
        status = [name for name in PACKAGES if package_status(name)]
        if os.geteuid() == 0 and (not status or os.path.exists(marker)):
            self.install_play_remove_and_purge(marker, leftover=bool(status))
        else:
            sys.stderr.write("e2e: %s: playing the unpacked packages from a scratch root\n"
                             % ("%s installed and not by this test" % status if status
                                else "not root"))
            root = self.unpacked(*package_files())
            self.play_both_ways(root + LAUNCHER,
                                env={"LD_LIBRARY_PATH": root + LIBRARY_DIR})

    def install_play_remove_and_purge(self, marker, leftover):
        if leftover:        # an earlier run of this test was stopped before its cleanup
            result = self.purge(marker)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        new_paths = set()
        for name in PACKAGES:
            new_paths |= {p for p in paths_in(package_file(name)) if not os.path.lexists(p)}
        self.assertIn(LAUNCHER, new_paths)
        with open(marker, "w"):
            pass
        self.addCleanup(self.purge, marker)
        result = dpkg("-i", *package_files())
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

        for name in PACKAGES:
            listed = set(dpkg("-L", name).stdout.split("\n")) - {""}
            self.assertEqual(paths_in(package_file(name)), listed - {"/."},
                             "dpkg -L should list what the package %s holds" % name)
            for path in listed:
                self.assertTrue(os.path.lexists(path), "%s is not installed" % path)

        self.play_both_ways(LAUNCHER)

        result = dpkg("-r", *PACKAGES)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(sorted(p for p in new_paths if os.path.lexists(p)), [],
                         "paths of the package left after its removal")
        result = self.purge(marker)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        for name in PACKAGES:
            self.assertIsNone(package_status(name))

    @staticmethod
    def purge(marker):
        """Purges the packages and removes the mark that this test installed them."""
        result = dpkg("-P", *PACKAGES)
        if result.returncode == 0 and os.path.exists(marker):
            os.remove(marker)
        return result

    def play_both_ways(self, launcher, env=None):
        self.play_with_speech_dispatcher(launcher, env)
        self.play_with_the_fallback_voice(launcher, env)
        self.play_in_german(launcher, env)

    def play_in_german(self, launcher, env):
        """With LANGUAGE=de: the daemon is told German, the menu and the instructions are
        German, from the catalogues and the data the package installed."""
        german_line = first_line(os.path.join("de", "instructions.txt"))
        with GameSession(binary=launcher, sounds=False, files=False,
                         env=dict(env or {}, LANGUAGE="de")) as s:
            s.wait_said("Spiel starten")
            self.assertIn("SELF LANGUAGE de",
                          [e.text for e in s.ssip_events() if e.command == "SET"], s.describe())
            self.assertEqual(s.press("Down"), ["Anleitung"], s.describe())
            s.press("Return")
            self.assertEqual(s.press("Down"), [german_line], s.describe())
            s.press("Escape", text="Anleitung")
            self.assertEqual(s.quit(), 0, s.describe())

    def play_with_speech_dispatcher(self, launcher, env):
        """With what the package recommends: the launcher, run from an empty directory: the
        intro is heard, the menu speaks, the instructions come from the data directory,
        "donate" opens the page the AppStream data names, and Escape ends with status 0."""
        english_line = first_line("instructions.txt")
        metainfo = ElementTree.fromstring(file_in(package_file(), METAINFO))
        donation = metainfo.find("url[@type='donation']").text
        with GameSession(binary=launcher, sounds=False, files=False, xdg_open=True,
                         env=env) as s:
            self.assertEqual(os.listdir(s.game_dir), [])
            s.wait_window()
            s.wait_audio_seconds(AFTER_INTRO_S)
            self.assertGreater(s.audio_loudest(0.0, 3.0), AUDIBLE,
                               "the intro should be audible in the first seconds\n"
                               + s.describe())
            s.wait_said("start game")
            self.assertEqual(s.press("Down"), ["instructions"], s.describe())
            s.press("Return")
            self.assertEqual(s.press("Down"), [english_line], s.describe())
            s.press("Escape", text="instructions")
            self.assertEqual(s.press("Down"), ["donate"], s.describe())
            s.press("Return", until=s.opened_urls)
            self.assertEqual(s.opened_urls(), [donation], s.describe())
            self.assertEqual(s.quit(), 0, s.describe())
            self.assertTrue(os.path.isdir(s.config_dir), s.describe())

    def play_with_the_fallback_voice(self, launcher, env):
        """With Depends alone: no Speech Dispatcher client and no service, and the game
        speaks through espeak-ng."""
        with GameSession(binary=launcher, sounds=False, files=False, speechd=False,
                         refuse=[SPEECHD_SONAME], env=env) as s:
            s.wait_window()
            s.wait_audio_seconds(AFTER_INTRO_S)
            self.assertGreater(s.audio_loudest(0.0, 3.0), AUDIBLE, s.describe())
            s.wait_espeak_audible()
            s.key("Escape")
            self.assertEqual(s.wait_exit(), 0, s.describe())
            self.assertNotIn(NO_VOICE, s.stdout())

    def test_two_builds_in_different_directories_are_identical(self):
        scratch = tempfile.mkdtemp(prefix="pivotrix-rebuild-")
        self.addCleanup(shutil.rmtree, scratch, ignore_errors=True)
        source = os.path.join(scratch, "source")
        copy_source(source)
        env = dict(os.environ, SOURCE_DATE_EPOCH=source_date_epoch())
        result = subprocess.run([os.path.join(source, "scripts", "package.sh"),
                                 os.path.join(scratch, "elsewhere")],
                                stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                env=env, timeout=BUILD_TIMEOUT_S)
        self.assertEqual(result.returncode, 0, result.stderr[-3000:])
        rebuilt = result.stdout.split()
        self.assertEqual(sorted(os.path.basename(deb) for deb in rebuilt),
                         sorted(os.path.basename(deb) for deb in package_files()))
        for first in package_files():
            second = next(deb for deb in rebuilt
                          if os.path.basename(deb) == os.path.basename(first))
            self.assertTrue(filecmp.cmp(first, second, shallow=False),
                            differences(first, second))


if __name__ == "__main__":
    unittest.main()
