# SPDX-License-Identifier: GPL-3.0-or-later
"""The game in the player's language: under LANGUAGE=de, LANGUAGE=pl (three plural forms) and
LANGUAGE=pt_BR:pt:en the menu, the reader with the instructions of that language, the sound
browser and a won play with its result speak that language, the daemon is told it and the
braille display shows the same words; the plain C locale and a locale the system lacks let
LANGUAGE count; the system voice speaks it; a language with no catalogue is today's English;
a catalogue that lacks one text says that text in English; a broken catalogue is English,
never an end; an installed tree, moved elsewhere, finds its catalogues relative to itself.

What the catalogues hold is read from the build's own compiled catalogues (the .mo files
beside the program) through Python's gettext: the test checks that the game says them."""

import gettext
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from harness import (END_OF_TEXT, READER_HELP, SOLVED, GameSession, binary_path, first_line,
                     solving_flips, spoken)
from kit.braille import DisplayPerModule

LIBRARY = "liborvellegames"
GAME = "pivotrix"
SOUNDS = ("error", "flip", "win")   # the game's sounds the sound browser names


def catalogues_dir():
    return os.path.join(os.path.dirname(binary_path()), "locale")


class Language:
    """What a player of `code` hears, as the build's catalogues say it."""

    def __init__(self, code, language_variable, daemon_tag, decimal):
        self.code = code
        self.env = {"LANGUAGE": language_variable}
        self.daemon_tag = daemon_tag
        self.decimal = decimal
        self.library = gettext.translation(LIBRARY, catalogues_dir(), [code])
        self.game = gettext.translation(GAME, catalogues_dir(), [code])

    def entry(self, name):
        domain = self.library if name in ("instructions", "credits", "donate",
                                          "exit_game") else self.game
        return domain.gettext(name)

    def first_instruction(self):
        return first_line(os.path.join(self.code, "instructions.txt"))


# The daemon is told the bare language first, then the language with its region once it
# lists a voice for that, spelt as it spells it.
LANGUAGES = (("de", "de", "de", ","), ("pl", "pl", "pl", ","),
             ("pt_BR", "pt_BR:pt:en", "pt-br", ","))


class LanguagesTest(DisplayPerModule, unittest.TestCase):

    def test_menu_reader_sound_browser_and_a_won_play_in_the_players_language(self):
        for code, variable, tag, decimal in LANGUAGES:
            with self.subTest(language=code):
                self.play_through(Language(code, variable, tag, decimal))

    def play_through(self, lang):
        env = dict(lang.env, **self.display.env())
        with GameSession(env=env) as s:
            start = lang.entry("start game")
            s.wait_said(start)
            self.display.wait_shown(start)
            setup = [e.text for e in s.ssip_events() if e.command == "SET"]
            self.assertIn("SELF LANGUAGE %s" % lang.daemon_tag, setup, s.describe())

            # The instructions of the language, behind the reader's help line.
            self.assertEqual(s.press("Down"), [lang.entry("instructions")], s.describe())
            self.display.wait_shown(lang.entry("instructions"))
            help_line = lang.library.gettext(READER_HELP)
            self.assertNotEqual(help_line, READER_HELP)
            s.press("Return", text=help_line)
            self.assertEqual(s.press("Down"), [lang.first_instruction()], s.describe())
            s.press("Escape", text=lang.entry("instructions"))

            # The sound browser names the game's sounds in the language.
            for name in ("donate", "credits", "learn sounds"):
                self.assertEqual(s.press("Down"), [lang.entry(name)], s.describe())
            heard = s.press("Return")
            names = {lang.game.gettext(sound) for sound in SOUNDS}
            self.assertNotIn(heard[0], SOUNDS, s.describe())
            for _ in SOUNDS[1:]:
                heard += s.press("Down")
            self.assertEqual(set(heard), names, s.describe())
            s.press("Escape", text=start)

            # A won play: its result lines and the reader's last line in the language.
            s.start_game()
            row = [int(d) for d in s.press("space")[0].split()]
            self.assertEqual(sorted(row), SOLVED, s.describe())
            flips = 0
            for digit in solving_flips(row):
                s.press(str(digit), text=str(digit))
                at = row.index(digit)
                row[at:] = reversed(row[at:])
                flips += 1
                s.press("Return", text=help_line if row == SOLVED else spoken(row[at:]))
            if flips == 0:
                s.wait_said(help_line)
            tries = s.press("Down")[0]
            self.assertEqual(tries, lang.game.ngettext(
                "Congratulations! You beat Pivotrix in %d tries.",
                "Congratulations! You beat Pivotrix in %d tries.", flips) % flips,
                s.describe())
            self.display.wait_shown(tries)
            time_line = s.press("Down")[0]
            minutes = int(re.search(r"\d+", time_line).group())
            pattern = lang.game.ngettext("Your time was %d minute and %s seconds.",
                                         "Your time was %d minutes and %s seconds.", minutes)
            seconds = r"\d+%s\d{1,2}" % re.escape(lang.decimal)
            self.assertRegex(time_line, "^" + re.escape(pattern).replace(
                re.escape("%d"), str(minutes)).replace(re.escape("%s"), seconds) + "$",
                s.describe())
            self.assertEqual(s.press("Down"), [lang.library.gettext(END_OF_TEXT)],
                             s.describe())
            s.press("Return", text=start)
            self.assertEqual(s.quit(), 0, s.describe())

    def test_language_counts_in_the_c_locale_and_beside_a_missing_locale(self):
        german = Language("de", "de", "de", ",")
        for env in ({"LANG": "C"}, {"LANG": None}, {"LANG": "de_DE.UTF-8"},
                    {"LC_ALL": "xx_YY.UTF-8"}):
            with self.subTest(env=env), GameSession(env=dict(env, LANGUAGE="de")) as s:
                s.wait_said(german.entry("start game"))
                self.assertEqual(s.quit(), 0, s.describe())

    def test_the_system_voice_speaks_the_language(self):
        with GameSession(speechd=False, env={"LANGUAGE": "ru"}) as s:
            s.wait_espeak_audible()
            self.assertEqual([line for line in s.stderr_lines() if "voice" in line.lower()
                              and "Speech Dispatcher" not in line], [], s.describe())
            self.assertEqual(s.quit(), 0, s.describe())

    def test_a_language_without_catalogue_is_english(self):
        with GameSession(env={"LANGUAGE": "tr"}) as s:
            s.wait_said("start game")
            setup = [e.text for e in s.ssip_events() if e.command == "SET"]
            self.assertFalse([t for t in setup if "LANGUAGE" in t], s.describe())
            s.press("Down", text="instructions")
            s.press("Return", text=READER_HELP)
            self.assertEqual(s.press("Down"), [first_line("instructions.txt")], s.describe())
            s.press("Escape", text="instructions")
            self.assertEqual(s.quit(), 0, s.describe())

    def test_a_missing_text_is_english_and_a_broken_catalogue_never_ends_the_game(self):
        german = Language("de", "de", "de", ",")
        cases = {
            # The library's catalogue without "instructions": that one entry in English.
            "missing_text": ("instructions", german.entry("start game"), "instructions"),
            # Both catalogues garbage: English throughout.
            "garbage": (None, "start game", "instructions"),
        }
        for name, (dropped, first, second) in cases.items():
            with self.subTest(case=name), GameSession(env={"LANGUAGE": "de"},
                                                      launch=False) as s:
                self.program_with_catalogues(s, dropped)
                s.launch()
                s.wait_said(first)
                self.assertEqual(s.press("Down"), [second], s.describe())
                self.assertEqual(s.quit(), 0, s.describe())

    def test_an_installed_tree_moved_elsewhere_finds_its_catalogues(self):
        german = Language("de", "de", "de", ",")
        build = os.path.dirname(os.path.dirname(binary_path()))
        with tempfile.TemporaryDirectory(prefix="pivotrix-install-") as scratch:
            installed, moved = os.path.join(scratch, "first"), os.path.join(scratch, "moved")
            subprocess.run(["cmake", "--install", build, "--prefix", installed], check=True,
                           stdout=subprocess.DEVNULL)
            os.rename(installed, moved)
            launcher = os.path.join(moved, "bin", "pivotrix")
            with GameSession(binary=launcher, sounds=False, files=False,
                             env={"LANGUAGE": "de"}) as s:
                s.wait_said(german.entry("start game"))
                s.press("Down", text=german.entry("instructions"))
                s.press("Return")
                self.assertEqual(s.press("Down"), [german.first_instruction()], s.describe())
                s.press("Escape", text=german.entry("instructions"))
                self.assertEqual(s.quit(), 0, s.describe())

    @staticmethod
    def program_with_catalogues(s, dropped):
        """A copy of the program with German catalogues of the test's own beside it: the
        real ones without the text `dropped`, or, with None, files that are no catalogue."""
        program = os.path.join(s.bin_dir, "pivotrix")
        shutil.copy2(binary_path(), program)
        s.binary = program
        folder = os.path.join(s.bin_dir, "locale", "de", "LC_MESSAGES")
        os.makedirs(folder)
        real = os.path.join(catalogues_dir(), "de", "LC_MESSAGES")
        if dropped is None:
            with open(os.path.join(folder, LIBRARY + ".mo"), "wb") as f:
                f.write(b"\xde\x12\x04\x95" + b"\xff" * 40)
            with open(os.path.join(folder, GAME + ".mo"), "wb") as f:
                f.write(b"not a catalogue at all\n")
            return
        shutil.copy2(os.path.join(real, GAME + ".mo"), folder)
        po = os.path.join(s.scratch, "de.po")
        subprocess.run(["msgunfmt", "-o", po, os.path.join(real, LIBRARY + ".mo")], check=True)
        with open(po, encoding="utf-8") as f:
            entries = f.read().split("\n\n")
        kept = [e for e in entries if 'msgid "%s"' % dropped not in e.splitlines()]
        with open(po, "w", encoding="utf-8") as f:
            f.write("\n\n".join(kept))
        subprocess.run(["msgfmt", "-o", os.path.join(folder, LIBRARY + ".mo"), po],
                       check=True)


if __name__ == "__main__":
    unittest.main()
