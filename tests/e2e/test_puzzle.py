# SPDX-License-Identifier: GPL-3.0-or-later
"""The puzzle played through to the win, keeping our own model of the row and checking
every spoken tail against it; moving the cursor; the error key; leaving with Escape."""

import re
import time
import unittest

from harness import (AUDIBLE, END_OF_TEXT, READER_HELP, SHUFFLES, SOLVED, GameSession,
                     solving_flips, spoken)

TIME_LINE = re.compile(r"^Your time was (\d+) (minutes?) and (\d+\.\d{1,2}) seconds\.$")


class PuzzleTest(unittest.TestCase):

    def start_puzzle(self, s):
        """From "start game" in the menu: start a game and read the whole row with Space
        (the cursor starts on the first digit). Returns the row as a list of ints."""
        s.wait_said("start game")
        playing = s.audio_mark()
        s.wait_audio_seconds(playing + 0.5)
        self.assertGreater(s.audio_rms(playing, 0.5), AUDIBLE,
                           "the menu music should be playing\n" + s.describe())
        s.start_game()

        said = s.press("space")
        self.assertEqual(len(said), 1, s.describe())
        self.assertRegex(said[0], r"^[1-9]( [1-9]){8}$", s.describe())
        row = [int(d) for d in said[0].split()]
        self.assertEqual(sorted(row), SOLVED, "the row should hold each digit once\n"
                         + s.describe())
        return row

    def test_solve_the_row_hear_the_result_and_return_to_the_menu(self):
        with GameSession() as s:
            s.wait_said("start game")
            for _ in range(SHUFFLES):
                started = time.monotonic()
                row = self.start_puzzle(s)
                row_heard = time.monotonic()
                if row != SOLVED:
                    break
                # A solved row leaves nothing to play: Escape, and another shuffle.
                s.press("Escape", text="start game")
            else:
                self.fail("%d shuffles in a row gave the solved row\n%s"
                          % (SHUFFLES, s.describe()))

            flips = 0
            last_enter = None

            def jump(digit):
                """Press a digit key: the cursor goes to that digit, which is said."""
                s.press(str(digit), text=str(digit))
                return row.index(digit)

            def flip(cursor):
                """Enter: the tail from the cursor is reversed, "flip" is heard and the new
                tail is said (the last flip opens the result instead)."""
                nonlocal flips, last_enter
                row[cursor:] = reversed(row[cursor:])
                flips += 1
                audio = s.audio_mark()
                last_enter = time.monotonic()
                if row == SOLVED:
                    return s.press("Return", text=READER_HELP)
                self.assertEqual(s.press("Return"), [spoken(row[cursor:])],
                                 "after a flip at %d the new tail should be said\n%s"
                                 % (cursor, s.describe()))
                s.wait_audible(since_s=audio)
                return None

            for digit in solving_flips(row):
                result = flip(jump(digit))
            self.assertEqual(row, SOLVED)
            self.assertIsNotNone(result, s.describe())

            # The result opens in the text reader.
            said = s.press("Down")
            self.assertEqual(len(said), 1, s.describe())
            self.assertRegex(said[0], r"^Congratulations! You beat Pivotrix in \d+ tries?\.$",
                             s.describe())
            self.assertEqual(int(re.search(r"\d+", said[0]).group()), flips,
                             "the tries should count our flips\n" + s.describe())
            congratulations = said[0]

            said = s.press("Down")
            self.assertEqual(len(said), 1, s.describe())
            m = TIME_LINE.match(said[0])
            self.assertIsNotNone(m, s.describe())
            minutes, unit, seconds = int(m.group(1)), m.group(2), float(m.group(3))
            self.assertEqual(unit, "minute" if minutes == 1 else "minutes", s.describe())
            self.assertLess(seconds, 60.0, s.describe())
            taken = minutes * 60 + seconds
            # The clock ran at least from hearing the row to the last Enter, and at most
            # from choosing "start game" to hearing the result.
            self.assertGreaterEqual(taken, last_enter - row_heard - 1.0, s.describe())
            self.assertLessEqual(taken, time.monotonic() - started + 1.0, s.describe())

            self.assertEqual(s.press("space"),
                             ["%s %s %s" % (congratulations, said[0], END_OF_TEXT)],
                             s.describe())

            # Closing the result: "win" is heard, then the menu is back at its top.
            mark, audio = s.speech_mark(), s.audio_mark()
            s.press("Return",
                    until=lambda: s.said_since(mark) or s.audio_loudest(audio) > AUDIBLE)
            s.wait_audible(since_s=audio)
            self.assertEqual(s.wait_said("start game", since=mark), ["start game"],
                             s.describe())
            self.assertGreater(s.listen(1.0), AUDIBLE,
                               "the menu music should play again\n" + s.describe())
            self.assertEqual(s.press("Down"), ["instructions"], s.describe())
            self.assertEqual(s.quit(), 0, s.describe())

    def test_cursor_moves_error_key_and_escape_to_the_menu(self):
        with GameSession() as s:
            row = self.start_puzzle(s)
            self.assertEqual(s.press("Right"), [str(row[1])], s.describe())
            self.assertEqual(s.press("Down"), [str(row[2])], s.describe())
            self.assertEqual(s.press("Up"), [str(row[1])], s.describe())
            self.assertEqual(s.press("Left"), [str(row[0])], s.describe())
            self.assertEqual(s.press("Left"), [str(row[0])],
                             "Left on the first digit should stay there\n" + s.describe())
            self.assertEqual(s.press(str(row[6])), [str(row[6])], s.describe())
            self.assertEqual(s.press("space"), [spoken(row[6:])], s.describe())
            self.assertEqual(s.press("Right"), [str(row[7])], s.describe())
            self.assertEqual(s.press("Right"), [str(row[8])], s.describe())
            self.assertEqual(s.press("Right"), [str(row[8])],
                             "Right on the last digit should stay there\n" + s.describe())

            # Keys the game does not use: the error sound, no speech, the cursor unset.
            for key in ("a", "KP_1"):
                mark, audio = s.speech_mark(), s.audio_mark()
                s.key(key)
                s.wait_audible(since_s=audio)
                s.wait_quiet()
                self.assertEqual(s.said_since(mark), [],
                                 "%s should only play the error sound\n%s"
                                 % (key, s.describe()))
            # With the cursor unset, Right goes back to the start of the row.
            self.assertEqual(s.press("Right"), [str(row[0])], s.describe())
            self.assertEqual(s.press("space"), [spoken(row)],
                             "nothing should have moved\n" + s.describe())

            self.assertEqual(s.press("Escape"), ["start game"], s.describe())
            self.assertGreater(s.listen(1.0), AUDIBLE,
                               "the menu music should play again\n" + s.describe())
            self.assertEqual(s.quit(), 0, s.describe())


if __name__ == "__main__":
    unittest.main()
