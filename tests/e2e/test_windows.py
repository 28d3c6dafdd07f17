# SPDX-License-Identifier: GPL-3.0-or-later
"""The Windows game as a player gets it, under Wine: the zip that scripts/windows.sh makes,
unpacked into an empty folder, with a stand-in for NVDA's controller client beside the
program, played from the intro through a whole puzzle and the instructions to Escape; the
installer, which installs the game and removes it again without a question; the game
with a file where its settings folder goes; and the library's SDK zip, with the example
game that scripts/windows.sh built against it, played the same way.

Wine runs in a fresh prefix of the test's own, with one Wine server kept alive for all of
it. Keys go in through xdotool; sound through SDL's disk driver; speech is what the stand-in
was told (its log).

Environment: PIVOTRIX_WINDOWS_BUILD, the Windows build tree (default build/windows), which
holds the zips, the installer, the stand-in DLL and the example game (tune-echo/).
"""

import glob
import os
import re
import shutil
import struct
import subprocess
import tempfile
import time
import unittest
import zipfile

from harness import (AUDIBLE, DEFAULT_TIMEOUT, ECHO_ENTRIES, END_OF_TEXT, READER_HELP, SHUFFLES,
                     SOLVED, GameSession, echo_a_tune, file_text, first_line, solving_flips,
                     source_dir, spoken)
from kit.processes import own_locale, read_text, tail

# What the zip's Pivotrix/ folder holds: the program, the DLLs it loads (its own library's
# among them), the data, the read-me, the licences.
SHIPPED = {"pivotrix.exe", "liborvellegames.dll", "SDL2.dll", "SDL2_mixer.dll",
           "libvorbisfile.dll", "libvorbis.dll", "libogg.dll", "libwinpthread-1.dll",
           "README.txt", "LICENSE.txt"}
NVDA_CLIENT = "nvdaControllerClient64.dll"
# What the SDK zip's one folder holds beside the reference.
SDK_FILES = {"bin/liborvellegames.dll", "lib/liborvellegames.dll.a",
             "include/liborvellegames/liborvellegames.hpp",
             "lib/cmake/liborvellegames/liborvellegames-config.cmake",
             "lib/cmake/liborvellegames/liborvellegames-config-version.cmake",
             "lib/pkgconfig/liborvellegames.pc", "share/doc/liborvellegames/html/index.html"}
EXAMPLE = os.path.join(source_dir(), "examples", "tune-echo")
WINE_TIMEOUT = 120.0       # a first Wine program in a prefix starts its services too
SETTINGS = os.path.join("AppData", "Roaming", "orvelle-games")


def windows_build():
    return os.path.abspath(os.environ.get("PIVOTRIX_WINDOWS_BUILD")
                           or os.path.join(source_dir(), "build", "windows"))


def one_file(pattern):
    found = glob.glob(pattern, recursive=True)
    if len(found) != 1:
        raise RuntimeError("expected one %s, found %r (run scripts/windows.sh)"
                           % (pattern, found))
    return found[0]


def unescaped(text):
    """A text as the stand-in wrote it, with \\\\, \\n and \\r undone."""
    return re.sub(r"\\(.)", lambda m: {"n": "\n", "r": "\r"}.get(m.group(1), m.group(1)),
                  text)


def shortcut_working_directory(path):
    """The working directory a Windows shortcut (.lnk) starts its program in, or None."""
    with open(path, "rb") as f:
        data = f.read()
    flags = struct.unpack_from("<I", data, 0x14)[0]
    at = 0x4C
    if flags & 0x1:                     # HasLinkTargetIDList
        at += 2 + struct.unpack_from("<H", data, at)[0]
    if flags & 0x2:                     # HasLinkInfo
        at += struct.unpack_from("<I", data, at)[0]
    unicode = flags & 0x80
    # The strings that follow, in order: name, relative path, working directory.
    for bit in (0x4, 0x8, 0x10):
        if not flags & bit:
            continue
        count = struct.unpack_from("<H", data, at)[0]
        size = count * (2 if unicode else 1)
        text = data[at + 2:at + 2 + size].decode("utf-16-le" if unicode else "latin-1")
        text = text.rstrip("\0")        # NSIS counts the terminating null
        at += 2 + size
        if bit == 0x10:
            return text
    return None


class Wine:
    """A fresh Wine prefix in a scratch directory, with its server kept alive until stop()."""

    def __init__(self):
        self.scratch = tempfile.mkdtemp(prefix="pivotrix-wine-",
                                        dir=os.environ.get("PIVOTRIX_E2E_TMP") or None)
        self.prefix = os.path.join(self.scratch, "prefix")
        os.makedirs(self.prefix)
        # Wine names files in the Unix locale's character set: the tests' own UTF-8 one.
        self.env = own_locale(dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all",
                                   HOME=os.path.join(self.scratch, "home"),
                                   # No menu entries or file types for the Linux desktop.
                                   WINEDLLOVERRIDES="winemenubuilder.exe=d"))
        self.env.pop("DISPLAY", None)
        os.makedirs(self.env["HOME"])
        self.output = os.path.join(self.scratch, "wine.out")
        try:
            subprocess.run(["wineserver", "-p"], env=self.env, check=True,
                           timeout=WINE_TIMEOUT)
            if self.run(["wineboot", "--init"]) != 0:
                raise RuntimeError("wineboot failed:\n" + self.last_output())
        except BaseException:
            self.stop(keep=True)
            raise

    def restart(self, display):
        """End every Wine program of the prefix, start its server afresh and start Windows's
        services on X display `display`, as a player's are up before the game starts: the
        first program of a session waits for them, so the next program's waits time that
        program alone. The desktop starts with the next window, on that display."""
        for command in (["wineserver", "-k"], ["wineserver", "-w"], ["wineserver", "-p"]):
            subprocess.run(command, env=self.env, timeout=WINE_TIMEOUT)
        started = time.monotonic()
        try:
            status = self.run([shutil.which("wine"), "cmd", "/c", "exit"], display=display)
        except subprocess.TimeoutExpired:
            status = None
        if status != 0:
            raise RuntimeError("Windows did not start under Wine (%s after %.0f s); Wine's "
                               "programs: %s\n%s"
                               % ("no end" if status is None else "status %d" % status,
                                  time.monotonic() - started, self.programs(),
                                  self.last_output()))

    def run(self, command, timeout=WINE_TIMEOUT, display=None):
        """Run a command under this prefix (on X display `display`, or none); its exit
        status (its output: last_output()). The output goes to a file: the Wine services a
        program starts live on, holding whatever it wrote to."""
        env = self.env if display is None else dict(self.env, DISPLAY=":%d" % display)
        with open(self.output, "wb") as out:
            return subprocess.run(command, env=env, stdin=subprocess.DEVNULL, stdout=out,
                                  stderr=subprocess.STDOUT, timeout=timeout).returncode

    def programs(self):
        """The prefix's running programs, each with how long it has run and its state
        (R running, S asleep, D waiting on the disk): what a slow start waits on."""
        found = []
        ticks, uptime = os.sysconf("SC_CLK_TCK"), float(read_text("/proc/uptime").split()[0])
        marker = ("WINEPREFIX=%s" % self.prefix).encode()
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open("/proc/%s/environ" % pid, "rb") as f:
                    if marker not in f.read().split(b"\0"):
                        continue
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    command = f.read().split(b"\0")[0].decode("utf-8", "replace")
                with open("/proc/%s/stat" % pid) as f:
                    # The fields after the command's name, which may hold spaces.
                    fields = f.read().rsplit(")", 1)[1].split()
            except OSError:
                continue        # ended meanwhile
            name = re.split(r"[\\/]", command)[-1] or command
            found.append("%s (%.0f s, %s)" % (name, uptime - int(fields[19]) / ticks,
                                              fields[0]))
        return ", ".join(sorted(found)) or "none"

    def last_output(self):
        return tail(read_text(self.output))

    def drive_c(self, *parts):
        return os.path.join(self.prefix, "drive_c", *parts)

    def users(self, *parts):
        """Paths under every Wine user's profile (there is one, named after ours)."""
        return glob.glob(self.drive_c("users", "*", *parts))

    def stop(self, keep=False):
        subprocess.run(["wineserver", "-k"], env=self.env, timeout=WINE_TIMEOUT)
        if keep or os.environ.get("PIVOTRIX_KEEP_E2E"):
            print("\ne2e: Wine prefix kept in %s" % self.prefix)
        else:
            shutil.rmtree(self.scratch, ignore_errors=True)


class WineGameSession(GameSession):
    """A GameSession of pivotrix.exe under Wine, started in `folder`: speech is what the
    stand-in NVDA client beside the program was told, keys go in through xdotool."""

    def __init__(self, wine, folder, program="pivotrix.exe", window_name="Pivotrix"):
        super().__init__(speechd=False, sounds=False, files=False, binary=shutil.which("wine"),
                         args=[program], launch=False, window_name=window_name)
        self.wine = wine
        self.folder = folder

    def __enter__(self):
        super().__enter__()
        self.game_dir = self.folder
        self.nvda_log = os.path.join(self.logs, "nvda.log")
        self.opts["env"].update({k: self.wine.env[k] for k in
                                 ("WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES")})
        self.opts["env"]["PIVOTRIX_NVDA_STANDIN_LOG"] = self.nvda_log
        return self

    def launch(self):
        """Start the game in a Windows of its own, started on the session's display: the
        desktop an earlier program started (with no display at all, or on a display gone
        with its session) is not the game's."""
        self.wine.restart(self.display)
        return super().launch()

    def nvda_calls(self):
        """The stand-in's calls, in order: (function, answer, text or None)."""
        calls = []
        for line in (read_text(self.nvda_log) or "").splitlines():
            parts = line.split(" ", 2)
            calls.append((parts[0], parts[1], unescaped(parts[2]) if len(parts) > 2 else None))
        return calls

    def said(self):
        return [text for function, answer, text in self.nvda_calls()
                if function == "speakText" and answer == "0"]

    def key(self, name, timeout=DEFAULT_TIMEOUT):
        window = self.wait_window(timeout=WINE_TIMEOUT)
        self.wait_idle(timeout=timeout)
        env = dict(self._base_env(), DISPLAY=":%d" % self.display)
        for command in (["windowfocus", "--sync", str(window)], ["key", name]):
            subprocess.run(["xdotool"] + command, env=env, check=True, timeout=timeout)

    def describe(self):
        return "%s\nWine's programs: %s\nNVDA stand-in's log:\n%s" % (
            super().describe(), self.wine.programs(), tail(read_text(self.nvda_log)))


class WindowsTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        build = windows_build()
        cls.zip = one_file(os.path.join(build, "pivotrix-*-win64.zip"))
        cls.installer = one_file(os.path.join(build, "pivotrix-*-win64.exe"))
        cls.nvda_client = one_file(os.path.join(build, "tests", "**", NVDA_CLIENT))
        cls.sdk = one_file(os.path.join(build, "liborvellegames-*-win64-sdk.zip"))
        cls.example = one_file(os.path.join(build, "tune-echo", "build", "tune-echo.exe"))
        cls.beacon = one_file(os.path.join(build, "beacon", "build", "beacon.exe"))
        cls.wine = Wine()

    @classmethod
    def tearDownClass(cls):
        cls.wine.stop()

    def test_the_real_time_example_is_cross_built_against_the_sdk(self):
        with open(self.beacon, "rb") as f:
            self.assertEqual(f.read(2), b"MZ")

    def unpack(self, into):
        """The zip unpacked into the empty folder `into`: its one folder, Pivotrix/."""
        with zipfile.ZipFile(self.zip) as archive:
            archive.extractall(into)
        self.assertEqual(os.listdir(into), ["Pivotrix"])
        folder = os.path.join(into, "Pivotrix")
        self.assertLessEqual(SHIPPED, set(os.listdir(folder)))
        self.assertNotIn(NVDA_CLIENT, os.listdir(folder), "NVDA's client is not ours to ship")
        for name in ("sounds", "files"):
            self.assertEqual(sorted(os.listdir(os.path.join(folder, name))),
                             sorted(os.listdir(os.path.join(source_dir(), name))))
        return folder

    def test_the_zip_plays_a_whole_game_speaking_through_nvda(self):
        unpacked = tempfile.mkdtemp(prefix="pivotrix-zip-", dir=self.wine.scratch)
        folder = self.unpack(unpacked)
        shutil.copy(self.nvda_client, folder)
        self.assertEqual(self.wine.users(SETTINGS), [])
        with WineGameSession(self.wine, folder) as s:
            s.launch()
            # The intro is heard, then the menu speaks.
            s.wait_audible(timeout=WINE_TIMEOUT)
            s.wait_said("start game", timeout=WINE_TIMEOUT)
            self.assertEqual(s.said(), ["start game"], s.describe())
            self.assertIn(("brailleMessage", "0", "start game"), s.nvda_calls(), s.describe())
            self.assertIn("NVDA", s.stdout() + s.stderr(),
                          "the game should say which speech it took\n" + s.describe())
            settings = self.wine.users(SETTINGS, "pivotrixconfig")
            self.assertEqual(len(settings), 1, "the settings directory should be under the "
                             "user's roaming application data\n" + s.describe())
            self.assertTrue(os.path.isdir(settings[0]), s.describe())

            # A whole puzzle, each flip heard and its row said, to the win.
            for _ in range(SHUFFLES):
                s.start_game()
                said = s.press("space")
                self.assertRegex(said[-1], r"^[1-9]( [1-9]){8}$", s.describe())
                row = [int(d) for d in said[-1].split()]
                self.assertEqual(sorted(row), SOLVED, s.describe())
                flips = solving_flips(row)
                if flips:
                    break
                # A solved row leaves nothing to play: Escape, and another shuffle.
                s.press("Escape", text="start game")
            else:
                self.fail("%d shuffles in a row gave the solved row\n%s"
                          % (SHUFFLES, s.describe()))
            for count, digit in enumerate(flips, 1):
                self.assertEqual(s.press(str(digit)), [str(digit)], s.describe())
                cursor = row.index(digit)
                row[cursor:] = reversed(row[cursor:])
                audio = s.audio_mark()
                if count == len(flips):
                    s.press("Return", text=READER_HELP)
                    break
                self.assertEqual(s.press("Return"), [spoken(row[cursor:])], s.describe())
                s.wait_audible(since_s=audio)
            self.assertEqual(row, SOLVED)
            # "tries" for every count, 1 included.
            self.assertEqual(s.press("Down"), ["Congratulations! You beat Pivotrix in %d tries."
                                               % len(flips)], s.describe())
            # Closing the result plays "win", then the menu is back.
            mark, audio = s.speech_mark(), s.audio_mark()
            s.press("Return",
                    until=lambda: s.said_since(mark) or s.audio_loudest(audio) > AUDIBLE)
            s.wait_audible(since_s=audio)
            s.wait_said("start game", since=mark)

            # The instructions, read by the text reader.
            lines = file_text("instructions.txt").splitlines(keepends=True)
            self.assertEqual(s.press("Down"), ["instructions"], s.describe())
            self.assertEqual(s.press("Return"), [READER_HELP], s.describe())
            self.assertEqual(s.press("Down"), [lines[0]], s.describe())
            self.assertEqual(s.press("Down"), [lines[1]], s.describe())
            self.assertEqual(s.press("space"), [" ".join(lines + [END_OF_TEXT])],
                             s.describe())
            self.assertEqual(s.press("Escape"), ["instructions"], s.describe())

            self.assertEqual(s.quit(), 0, s.describe())

    def test_the_zip_speaks_a_german_user_language_in_german(self):
        """Wine takes the user's interface languages from LC_ALL: the game asks Windows for
        them, and NVDA is told the German catalogue's texts."""
        unpacked = tempfile.mkdtemp(prefix="pivotrix-zip-", dir=self.wine.scratch)
        folder = self.unpack(unpacked)
        self.assertIn("libintl-8.dll", os.listdir(folder))
        self.assertTrue(os.path.isfile(os.path.join(folder, "locale", "de", "LC_MESSAGES",
                                                    "pivotrix.mo")))
        shutil.copy(self.nvda_client, folder)
        german_line = first_line(os.path.join("de", "instructions.txt"))
        with WineGameSession(self.wine, folder) as s:
            s.opts["env"]["LC_ALL"] = "de_DE.UTF-8"
            s.launch()
            s.wait_said("Spiel starten", timeout=WINE_TIMEOUT)
            self.assertIn(("brailleMessage", "0", "Spiel starten"), s.nvda_calls(),
                          s.describe())
            self.assertEqual(s.press("Down"), ["Anleitung"], s.describe())
            said = s.press("Return")
            self.assertTrue(said[0].startswith("Drücke die Leertaste"), s.describe())
            self.assertEqual(s.press("Down"), [german_line], s.describe())
            self.assertEqual(s.press("Escape"), ["Anleitung"], s.describe())
            self.assertEqual(s.quit(), 0, s.describe())

    def test_the_installer_installs_and_removes_the_game_silently(self):
        installed = self.wine.drive_c("Pivotrix")
        self.assertEqual(self.wine.run([shutil.which("wine"), self.installer, "/S",
                                        "/D=C:\\Pivotrix"]), 0, self.wine.last_output())
        self.assertLessEqual(SHIPPED | {"sounds", "files", "Uninstall.exe"},
                             set(os.listdir(installed)))
        shortcuts = glob.glob(os.path.join(self.wine.prefix, "drive_c", "**", "Pivotrix.lnk"),
                              recursive=True)
        self.assertEqual(len(shortcuts), 1, shortcuts)
        self.assertEqual(shortcut_working_directory(shortcuts[0]), "C:\\Pivotrix",
                         "the shortcut should start the game in its folder")

        # The uninstaller hands over to a copy of itself and returns at once: wait for it.
        self.assertEqual(self.wine.run([shutil.which("wine"), "C:\\Pivotrix\\Uninstall.exe",
                                        "/S"]), 0, self.wine.last_output())
        deadline = time.monotonic() + WINE_TIMEOUT
        while (os.path.exists(installed) or os.path.exists(shortcuts[0])) \
                and time.monotonic() < deadline:
            time.sleep(0.2)
        left = os.listdir(installed) if os.path.exists(installed) else None
        self.assertIsNone(left, "left after uninstalling")
        self.assertFalse(os.path.exists(shortcuts[0]), "the shortcut should go too")

    def test_without_its_settings_folder_the_game_plays_and_says_why_once(self):
        # A file where %APPDATA%\\orvelle-games should be.
        roaming = self.wine.users("AppData", "Roaming")
        self.assertEqual(len(roaming), 1, roaming)
        in_the_way = os.path.join(roaming[0], "orvelle-games")
        shutil.rmtree(in_the_way, ignore_errors=True)
        with open(in_the_way, "w") as f:
            f.write("not a folder")
        notice = ("Pivotrix will not keep its settings after this game: a file stands where "
                  "its settings folder should be.")
        unpacked = tempfile.mkdtemp(prefix="pivotrix-zip-", dir=self.wine.scratch)
        folder = self.unpack(unpacked)
        shutil.copy(self.nvda_client, folder)
        try:
            with WineGameSession(self.wine, folder) as s:
                s.launch()
                s.wait_said("start game", timeout=WINE_TIMEOUT)
                self.assertEqual(s.said(), [notice, "start game"], s.describe())
                self.assertEqual(
                    len([line for line in s.stderr().splitlines() if line.startswith(notice)]),
                    1, s.describe())
                s.start_game()
                self.assertRegex(s.press("space")[-1], r"^[1-9]( [1-9]){8}$", s.describe())
                s.press("Escape", text="start game")
                self.assertEqual(s.quit(), 0, s.describe())
            with open(in_the_way) as f:
                self.assertEqual(f.read(), "not a folder")
        finally:
            os.remove(in_the_way)

    def test_the_sdk_holds_the_dll_its_import_library_headers_and_packages(self):
        with zipfile.ZipFile(self.sdk) as archive:
            names = set(archive.namelist())
        top = os.path.basename(self.sdk)[:-len(".zip")]
        self.assertEqual({name.split("/")[0] for name in names}, {top})
        inside = {name[len(top) + 1:] for name in names}
        self.assertLessEqual(SDK_FILES, inside)
        # The DLLs the library loads come with it; nothing of the game does.
        self.assertLessEqual({"bin/" + dll for dll in SHIPPED if dll.endswith(".dll")}, inside)
        self.assertEqual([name for name in inside if "pivotrix" in name.lower()], [])
        self.assertEqual([name for name in inside if name.startswith("include/")
                          and not name.startswith("include/liborvellegames/")
                          and name != "include/"], [])

    def test_the_example_built_from_the_sdk_plays_through_nvda(self):
        folder = tempfile.mkdtemp(prefix="tune-echo-", dir=self.wine.scratch)
        with zipfile.ZipFile(self.sdk) as archive:
            for name in archive.namelist():
                if name.endswith(".dll"):
                    with open(os.path.join(folder, os.path.basename(name)), "wb") as f:
                        f.write(archive.read(name))
        for name in ("sounds", "files"):
            shutil.copytree(os.path.join(EXAMPLE, name), os.path.join(folder, name))
        shutil.copy(self.example, folder)
        shutil.copy(self.nvda_client, folder)
        # The settings it keeps go with it: the other games' tests start without any.
        self.assertEqual(self.wine.users(SETTINGS), [])
        self.addCleanup(lambda: [shutil.rmtree(path) for path in self.wine.users(SETTINGS)])
        with WineGameSession(self.wine, folder, program="tune-echo.exe",
                             window_name="Tune Echo") as s:
            s.launch()
            s.wait_said(ECHO_ENTRIES[0], timeout=WINE_TIMEOUT)
            self.assertEqual(s.press("Down"), [ECHO_ENTRIES[1]], s.describe())
            self.assertEqual(s.press("Return", text=ECHO_ENTRIES[0]),
                             ["Tunes of 4 notes.", ECHO_ENTRIES[0]], s.describe())
            self.assertEqual(len(self.wine.users(SETTINGS, "tune-echoconfig", "config")), 1,
                             "the tune length should be kept in the game's settings\n"
                             + s.describe())
            # A round: the tune, a wrong note that names it, then the tune echoed.
            tune = echo_a_tune(s, ECHO_ENTRIES[0])
            self.assertEqual(len(tune), 4, s.describe())
            for note in tune[:-1]:
                s.key(note)
            s.press(tune[-1], text=READER_HELP)
            self.assertEqual(s.press("Down"), ["You echoed a tune of 4 notes."], s.describe())
            self.assertEqual(s.press("Return"), [ECHO_ENTRIES[0]], s.describe())
            self.assertEqual(s.quit(), 0, s.describe())


if __name__ == "__main__":
    unittest.main()
