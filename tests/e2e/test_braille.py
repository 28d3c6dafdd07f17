# SPDX-License-Identifier: GPL-3.0-or-later
"""The braille display beside the speech: a brltty of the test's own on its Virtual driver
(kit.braille), read back as the player's fingers would: the menu entry under the cursor, the
puzzle's row with the cursor on the digit under the game's cursor, a reader line; brltty
killed and started again mid-game; no brltty at all."""

import tempfile
import unittest

from harness import READER_HELP, SOLVED, GameSession, spoken
from kit.braille import VirtualDisplay


class BrailleTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        # One brltty for the module: it takes about a second to start.
        cls.scratch = tempfile.TemporaryDirectory(prefix="pivotrix-braille-")
        cls.display = VirtualDisplay(cls.scratch.name)
        cls.display.start()

    @classmethod
    def tearDownClass(cls):
        cls.display.stop()
        cls.scratch.cleanup()

    def session(self):
        return GameSession(env=self.display.env())

    def read_row(self, s):
        """From the menu: start a game; the row as the display shows it, which Space says."""
        s.wait_said("start game")
        s.start_game()
        row = [int(d) for d in s.press("space")[0].split()]
        self.assertEqual(sorted(row), SOLVED, s.describe())
        self.display.wait_shown(spoken(row), cursor=0)
        return row

    def test_the_menu_entry_under_the_cursor(self):
        with self.session() as s:
            s.wait_said("start game")
            self.display.wait_shown("start game")
            s.press("Down", text="instructions")
            self.display.wait_shown("instructions")
            self.assertEqual(s.quit(), 0, s.describe())

    def test_the_row_with_its_cursor_through_keys_flips_and_an_unknown_key(self):
        with self.session() as s:
            row = self.read_row(s)
            text = spoken(row)
            # The cursor cell of the digit at position i is cell 2 i.
            for digit in (row[4], row[8], row[0]):
                s.press(str(digit), text=str(digit))
                self.display.wait_shown(text, cursor=2 * row.index(digit))
            s.press("Right", text=str(row[1]))
            self.display.wait_shown(text, cursor=2)
            s.press("Return")
            row[1:] = reversed(row[1:])
            self.display.wait_shown(spoken(row), cursor=2)
            # An unknown key clears the cursor; the row stays.
            s.key("a")
            self.display.wait_shown(spoken(row), cursor=None)
            s.press("Escape", text="start game")
            self.display.wait_shown("start game")

    def test_a_reader_line(self):
        with self.session() as s:
            s.wait_said("start game")
            s.press("Down", text="instructions")
            s.press("Return", text=READER_HELP)
            self.display.wait_shown(READER_HELP)
            # A line read from the file ends with its line end, which shows as a blank.
            first_line = s.press("Down")[0]
            self.display.wait_shown(first_line.rstrip("\n"))
            # Space says the whole text; the display keeps the current line.
            s.press("space")
            self.display.wait_shown(first_line.rstrip("\n"))

    def test_brltty_killed_and_started_again_mid_game(self):
        with self.session() as s:
            row = self.read_row(s)
            self.display.kill()
            # The write that finds brltty gone neither ends the game nor holds the key.
            s.press(str(row[3]), text=str(row[3]))
            s.press(str(row[5]), text=str(row[5]))
            self.display.start()
            # Back, the display shows the latest row at once, with no key pressed.
            self.display.wait_shown(spoken(row), cursor=10)
            s.press("Left", text=str(row[4]))
            self.display.wait_shown(spoken(row), cursor=8)
            s.press("Escape", text="start game")
            self.assertEqual(s.quit(), 0, s.describe())

    def test_brltty_without_a_display_then_with_one(self):
        # Until its display connects, brltty's server reports a display of no cells, and
        # writing to it is a fault that libbrlapi's own handler answers with abort().
        self.display.stop()
        self.display.start(display=False)
        try:
            with self.session() as s:
                s.wait_said("start game")
                s.press("Down", text="instructions")
                self.display.connect_display()
                self.display.wait_shown("instructions")
                s.press("Up", text="start game")
                self.display.wait_shown("start game")
                self.assertEqual(s.quit(), 0, s.describe())
        finally:
            self.display.stop()
            self.display.start()

    def test_no_brltty_at_all(self):
        # The display's address, with no brltty behind it: the game plays as before.
        self.display.stop()
        try:
            with self.session() as s:
                s.wait_said("start game")
                s.start_game()
                self.assertRegex(s.press("space")[0], r"^[1-9]( [1-9]){8}$", s.describe())
                s.press("Escape", text="start game")
                self.assertEqual(s.quit(), 0, s.describe())
                lines = s.stderr_lines()
                self.assertEqual(len(lines), len(set(lines)),
                                 "nothing should be printed twice\n" + s.describe())
                self.assertFalse([line for line in lines if "brl" in line.lower()],
                                 s.describe())
        finally:
            self.display.start()


if __name__ == "__main__":
    unittest.main()
