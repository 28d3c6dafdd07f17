# SPDX-License-Identifier: GPL-3.0-or-later
"""The braille display beside the speech: a brltty of the test's own on its Virtual driver
(kit.braille), read back as the player's fingers would: the menu entry under the cursor, the
puzzle's row with the cursor on the digit under the game's cursor, a reader line; the
display's panning keys along a long line, a key of brltty's own while the game holds the
display, a display that comes back narrower and wider; brltty killed and started again
mid-game; no brltty at all."""

import unittest

from harness import READER_HELP, SOLVED, GameSession, spoken
from kit.braille import CELLS, DisplayPerModule


class BrailleTest(DisplayPerModule, unittest.TestCase):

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

    def test_the_panning_keys_move_along_a_long_line_and_the_game_hears_nothing(self):
        with self.session() as s:
            s.wait_said("start game")
            s.press("Down", text="instructions")
            s.press("Return", text=READER_HELP)
            self.display.wait_shown(READER_HELP)
            said = len(s.said())
            windows = [READER_HELP[start:start + CELLS]
                       for start in range(0, len(READER_HELP), CELLS)]
            for window in windows[1:]:
                self.display.press("FWINRT")
                self.display.wait_window(window, cursor=None)
            # At the end of the line the window stays.
            self.display.press("FWINRT")
            self.display.press("FWINLT")
            self.display.wait_window(windows[-2], cursor=None)
            self.display.press("FWINLT")
            self.display.wait_window(windows[-3], cursor=None)
            # The next line shows from its start.
            first_line = s.press("Down")[0]
            self.display.wait_shown(first_line.rstrip("\n"))
            self.assertEqual(s.said()[said:], [first_line], s.describe())
            s.press("Escape", text="instructions")
            self.assertEqual(s.quit(), 0, s.describe())

    def test_a_key_of_brlttys_own_reaches_brltty_while_the_game_holds_the_display(self):
        with self.session() as s:
            s.wait_said("start game")
            self.display.wait_shown("start game")
            # brltty's preferences menu opens over the game's text and closes again.
            self.display.press("PREFMENU")
            self.display.wait_for(lambda: self.display.shown().text not in ("", "start game"),
                                  "brltty's preferences menu")
            self.display.press("PREFMENU")
            self.display.wait_shown("start game")
            # The game still follows its own keys and the display's.
            s.press("Down", text="instructions")
            self.display.wait_shown("instructions")
            self.assertEqual(s.quit(), 0, s.describe())

    def test_a_display_that_comes_back_narrower_and_wider_mid_game(self):
        with self.session() as s:
            row = self.read_row(s)
            text = spoken(row)
            s.press(str(row[8]), text=str(row[8]))
            self.display.wait_shown(text, cursor=16)
            try:
                # The row's last cells, with the cursor on the last digit.
                for cells, start in ((12, 12), (14, 14)):
                    self.display.reconnect(cells)
                    self.display.wait_window(text[start:start + cells], cursor=16 - start)
                self.display.reconnect(12)
                self.display.wait_window(text[12:], cursor=4)
                # The game's keys go on, and the window follows the cursor.
                s.press(str(row[0]), text=str(row[0]))
                self.display.wait_window(text[:12], cursor=0)
                self.display.press("FWINRT")
                self.display.wait_window(text[12:], cursor=None)
                self.display.reconnect(CELLS)
                self.display.wait_shown(text, cursor=0)
                self.assertTrue(self.display.running(), "brltty should live on")
            finally:
                if self.display.cells != CELLS:
                    self.display.reconnect(CELLS)
            s.press("Escape", text="start game")
            self.assertEqual(s.quit(), 0, s.describe())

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
