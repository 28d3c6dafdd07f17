# SPDX-License-Identifier: GPL-3.0-or-later
"""The library as another game's developer meets it: a fresh `cmake --install` of the
library alone (its runtime and development components), its public headers free of
anything of the platform, a program built with its pkg-config file, and the example game
(examples/tune-echo, a CMake project of its own that finds the install with find_package)
built against it and played end to end: its own menu entries, its screen and keys, its
sounds, its text in the reader, a setting kept from one run to the next and its screen on
the braille display (a brltty of the test's own, kit.braille); and the second example
(examples/beacon), a real-time game, built the same way: its beacon heard louder on its
own side, turned to with a held arrow, caught, the best score kept.

Environment: PIVOTRIX_BUILD_DIR, the build tree whose library is installed;
PIVOTRIX_CXX, PIVOTRIX_CXX_FLAGS and PIVOTRIX_LINKER_FLAGS, the compiler and flags it was
built with (the example is built with them: a sanitized library needs a sanitized game).
"""

import glob
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from harness import (AUDIBLE, ECHO_ENTRIES as ENTRIES, END_OF_TEXT, READER_HELP, GameSession,
                     learn_tune, source_dir)
from kit.audio import GAME_CHANNELS, GAME_RATE, raw_samples, rms
from kit.braille import VirtualDisplay

EXAMPLE = os.path.join(source_dir(), "examples", "tune-echo")
BEACON = os.path.join(source_dir(), "examples", "beacon")
BEACON_ENTRIES = ["play", "volume", "instructions", "credits", "exit_game"]
# What a public header may include: the standard library and the library's own headers.
ALLOWED_INCLUDE = re.compile(r"^#include <(liborvellegames/[a-z_]+\.hpp|[a-z_]+)>$")


def run(*args, **kw):
    done = subprocess.run(args, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          **kw)
    if done.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s%s" % (" ".join(args), done.returncode,
                                                        done.stdout, done.stderr))
    return done.stdout


class InstalledExample(unittest.TestCase):
    """An example game built against a fresh install of the library alone (its runtime and
    development components, in a scratch prefix), with the library's compiler and flags,
    and played from a folder that holds its data."""

    example = None      # its source folder
    program = None      # its program's name
    window = None       # its window's title
    entries = None      # its main menu

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="pivotrix-example-")
        cls.prefix = os.path.join(cls.scratch, "prefix")
        build = os.environ["PIVOTRIX_BUILD_DIR"]
        for component in ("liborvellegames_runtime", "liborvellegames_development"):
            run("cmake", "--install", build, "--prefix", cls.prefix, "--component", component)
        cls.flags = os.environ.get("PIVOTRIX_CXX_FLAGS", "")
        cls.linker_flags = os.environ.get("PIVOTRIX_LINKER_FLAGS", "")
        cls.compiler = os.environ.get("PIVOTRIX_CXX", "c++")
        cls.game_build = os.path.join(cls.scratch, cls.program)
        run("cmake", "-S", cls.example, "-B", cls.game_build, "-DCMAKE_BUILD_TYPE=Debug",
            "-DCMAKE_PREFIX_PATH=" + cls.prefix, "-DCMAKE_CXX_COMPILER=" + cls.compiler,
            "-DCMAKE_CXX_FLAGS=" + cls.flags + " -Werror",
            "-DCMAKE_EXE_LINKER_FLAGS=" + cls.linker_flags)
        run("cmake", "--build", cls.game_build, "-j2")
        cls.game = os.path.join(cls.game_build, cls.program)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def session(self, **kw):
        s = GameSession(binary=self.game, sounds=False, files=False, launch=False,
                        window_name=self.window, **kw)
        s.__enter__()
        self.addCleanup(s.__exit__, None, None, None)
        for name in ("sounds", "files"):
            shutil.copytree(os.path.join(self.example, name), os.path.join(s.game_dir, name))
        s.launch()
        s.wait_said(self.entries[0])
        return s

class ExampleGameTest(InstalledExample):
    example = EXAMPLE
    program = "tune-echo"
    window = "Tune Echo"
    entries = ENTRIES

    def choose(self, s, entry, text=None):
        for _ in range(ENTRIES.index(entry)):
            s.press("Down")
        return s.press("Return", text=text)

    def exit_game(self, s):
        for _ in range(len(ENTRIES) - 1):
            s.press("Down")
        s.press("Return", until=lambda: not s.running())
        self.assertEqual(s.wait_exit(), 0, s.describe())

    def test_the_game_finds_its_data_beside_its_program_from_another_folder(self):
        beside = os.path.join(self.scratch, "installed-game")
        os.makedirs(beside, exist_ok=True)
        program = shutil.copy2(self.game, os.path.join(beside, "tune-echo"))
        for name in ("sounds", "files"):
            shutil.copytree(os.path.join(EXAMPLE, name), os.path.join(beside, name),
                            dirs_exist_ok=True)
        s = GameSession(binary=program, sounds=False, files=False, launch=False,
                        window_name=self.window)
        s.__enter__()
        self.addCleanup(s.__exit__, None, None, None)
        self.assertFalse(os.path.exists(os.path.join(s.game_dir, "sounds")))
        s.launch()
        s.wait_said(ENTRIES[0])
        self.exit_game(s)

    def test_the_install_holds_the_library_its_headers_and_its_packages(self):
        libdir = os.path.dirname(glob.glob(os.path.join(self.prefix, "lib*", "**",
                                                        "liborvellegames.so.2"),
                                           recursive=True)[0])
        self.assertEqual(os.readlink(os.path.join(libdir, "liborvellegames.so")),
                         "liborvellegames.so.2")
        self.assertTrue(os.path.isfile(os.path.join(
            libdir, "cmake", "liborvellegames", "liborvellegames-config-version.cmake")))
        headers = glob.glob(os.path.join(self.prefix, "include", "liborvellegames", "*"))
        self.assertEqual(sorted(os.path.basename(h) for h in headers),
                         ["export.hpp", "keys.hpp", "liborvellegames.hpp", "sound.hpp"])
        for header in headers:
            with open(header) as f:
                for line in f:
                    if line.startswith("#include"):
                        self.assertRegex(line.strip(), ALLOWED_INCLUDE, header)
        # Nothing of the game is installed with the library's components.
        self.assertEqual(glob.glob(os.path.join(self.prefix, "**", "*pivotrix*"),
                                   recursive=True), [])

    def test_a_program_builds_and_runs_with_the_pkg_config_file(self):
        program = os.path.join(self.scratch, "clock")
        source = os.path.join(self.scratch, "clock.cpp")
        with open(source, "w") as f:
            f.write("#include <liborvellegames/liborvellegames.hpp>\n"
                    "int main() { return liborvellegames::now_seconds() > 0.0 &&\n"
                    "  liborvellegames::digit_of(liborvellegames::Key::digit_3) == 3 ? 0 : 1; }\n")
        pc_dir = os.path.dirname(glob.glob(os.path.join(self.prefix, "**", "liborvellegames.pc"),
                                           recursive=True)[0])
        env = dict(os.environ, PKG_CONFIG_PATH=pc_dir)
        self.assertEqual(run("pkg-config", "--modversion", "liborvellegames", env=env).strip(),
                         "2.0")
        flags = run("pkg-config", "--cflags", "--libs", "liborvellegames", env=env).split()
        self.assertIn("-I" + os.path.join(self.prefix, "include"),
                      [os.path.normpath(f) if f.startswith("-I") else f for f in flags])
        run(self.compiler, "-std=c++20", *self.flags.split(), source, "-o", program, *flags,
            *self.linker_flags.split(), "-Wl,-rpath," + pc_dir.rsplit("/pkgconfig", 1)[0])
        run(program)

    def test_a_tune_is_heard_echoed_on_the_digit_keys_and_the_result_read(self):
        s = self.session()
        self.assertEqual(s.said(), [ENTRIES[0]], s.describe())
        audio = s.audio_mark()
        s.press("Return", text="Your turn.")
        self.assertGreater(s.audio_loudest(audio), AUDIBLE, "the tune was not heard\n"
                           + s.describe())
        audio = s.audio_mark()
        tune = learn_tune(s)
        self.assertGreater(s.audio_loudest(audio), AUDIBLE, "the notes were not heard\n"
                           + s.describe())
        self.assertIsNotNone(tune, "a tune of ones was echoed by chance\n" + s.describe())
        self.assertEqual(len(tune), 3, "tunes start with three notes\n" + s.describe())
        mark = s.speech_mark()
        for note in tune[:-1]:
            s.key(note)
        said = s.press(tune[-1], text=READER_HELP)
        self.assertEqual(said, [READER_HELP], s.describe())
        self.assertEqual(s.press("Down"), ["You echoed a tune of 3 notes."], s.describe())
        self.assertEqual(s.press("Down"), ["It took you 2 tries."], s.describe())
        self.assertEqual(s.press("Down"), [END_OF_TEXT], s.describe())
        self.assertEqual(s.press("Return"), [ENTRIES[0]], "back to the menu\n" + s.describe())
        self.exit_game(s)

    def test_the_tune_length_is_kept_for_the_next_game(self):
        config = tempfile.mkdtemp(dir=self.scratch)
        s = self.session(env={"XDG_CONFIG_HOME": config})
        # Said to its end, then the menu is back at its top.
        self.assertEqual(self.choose(s, "tune length", text=ENTRIES[0]),
                         ["Tunes of 4 notes.", ENTRIES[0]], s.describe())
        self.exit_game(s)
        s = self.session(env={"XDG_CONFIG_HOME": config})
        self.assertEqual(self.choose(s, "tune length", text=ENTRIES[0]),
                         ["Tunes of 5 notes.", ENTRIES[0]], s.describe())
        # The game's own screen: Escape leaves it for the menu.
        self.assertEqual(s.press("Return", text="Your turn.")[-1], "Your turn.", s.describe())
        self.assertEqual(s.press("Escape"), [ENTRIES[0]], s.describe())
        self.exit_game(s)

    def test_its_screen_shows_the_echo_on_the_braille_display(self):
        with tempfile.TemporaryDirectory(prefix="pivotrix-braille-") as scratch:
            display = VirtualDisplay(scratch)
            display.start()
            self.addCleanup(display.stop)
            s = self.session(env=display.env())
            display.wait_shown(ENTRIES[0])
            s.press("Return", text="Your turn.")
            # A place for each note, the display's cursor on the first.
            display.wait_shown("Echo: _ _ _", cursor=6)
            mark = s.speech_mark()
            s.key("1")
            s.wait_idle()
            if s.said_since(mark):      # a wrong note: the echo starts over
                display.wait_shown("Echo: _ _ _", cursor=6)
            else:
                display.wait_shown("Echo: 1 _ _", cursor=8)
            self.assertEqual(s.press("Escape"), [ENTRIES[0]], s.describe())
            self.exit_game(s)

    def test_its_own_sounds_and_texts_are_in_the_library_s_screens(self):
        s = self.session()
        said = self.choose(s, "instructions")
        with open(os.path.join(EXAMPLE, "files", "instructions.txt")) as f:
            first_line = f.readline()
        self.assertEqual(said, [READER_HELP], s.describe())
        self.assertEqual(s.press("Down"), [first_line], s.describe())
        self.assertEqual(s.press("Escape"), ["instructions"], s.describe())
        s.press("Down")
        s.press("Down")
        # Every sound of its own but the intro, in the order of the sounds directory.
        heard = s.press("Return")
        for _ in range(6):
            heard += s.press("Down")
        self.assertEqual(sorted(heard), ["note-1", "note-2", "note-3", "note-4", "note-5",
                                         "right", "wrong"], s.describe())
        audio = s.audio_mark()
        s.key("Return")
        s.wait_audible(since_s=audio)
        self.assertEqual(s.press("Escape"), [ENTRIES[0]], s.describe())
        self.exit_game(s)



class BeaconGameTest(InstalledExample):
    """The second example, a real-time game: a beacon heard on its side, turned towards
    with a held arrow and caught with Space, its best score kept."""
    example = BEACON
    program = "beacon"
    window = "Beacon"
    entries = BEACON_ENTRIES

    def sides(self, s, start, length):
        samples = raw_samples(s.audio_file, GAME_RATE, GAME_CHANNELS, start, length) or []
        return rms(samples[0::2]), rms(samples[1::2])

    def test_the_beacon_is_heard_on_its_side_turned_to_and_caught_and_the_best_kept(self):
        braille = tempfile.mkdtemp(prefix="pivotrix-braille-")
        self.addCleanup(shutil.rmtree, braille, ignore_errors=True)
        display = VirtualDisplay(braille)
        display.start()
        self.addCleanup(display.stop)
        s = self.session(env=display.env())
        mark = s.speech_mark()
        s.press("Return")
        s.wait_said("Find the beacon.", since=mark)
        s.wait_for(lambda: any(t in ("Left.", "Right.") for t in s.said_since(mark)),
                   what="the beacon's side")
        side = next(t for t in s.said_since(mark) if t in ("Left.", "Right."))
        display.wait_shown(side + " Score 0")
        heard = s.audio_mark() + 0.3
        s.wait_audio_seconds(heard + 0.7)
        left, right = self.sides(s, heard, 0.7)
        self.assertGreater(max(left, right), AUDIBLE, s.describe())
        if side == "Left.":
            self.assertGreater(left, 2 * right, s.describe())
        else:
            self.assertGreater(right, 2 * left, s.describe())
        # Held, the arrow on the beacon's side turns the player towards it.
        arrow = "Left" if side == "Left." else "Right"
        turning = s.speech_mark()
        s.key_down(arrow)
        try:
            s.wait_said("Ahead.", since=turning)
        finally:
            s.key_up(arrow)
        caught = s.speech_mark()
        s.key_down("space")
        s.key_up("space")
        s.wait_said("Caught. Score 1.", since=caught)
        s.wait_for(lambda: any(t in ("Left.", "Right.") for t in s.said_since(caught)),
                   what="the next beacon")
        s.key_down("Escape")
        s.key_up("Escape")
        s.wait_said(BEACON_ENTRIES[0], since=caught)
        with open(os.path.join(s.config_home, "orvelle-games", "beaconconfig", "config")) as f:
            self.assertEqual(f.read(), "[best]\nscore = 1\n\n")
        for _ in range(len(BEACON_ENTRIES) - 1):
            s.press("Down")
        s.press("Return", until=lambda: not s.running())
        self.assertEqual(s.wait_exit(), 0, s.describe())


if __name__ == "__main__":
    unittest.main()
