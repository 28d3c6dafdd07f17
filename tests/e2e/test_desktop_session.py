# SPDX-License-Identifier: GPL-3.0-or-later
"""The desktop session around the game: none at all, one that ends under the running game,
and the keyboard focus going to another window and coming back with keys held."""

import time
import unittest

from harness import AUDIBLE, GameSession, spoken

NEEDS_A_SESSION = "graphical desktop session"
SETTLE_S = 1.5      # long enough for the X server's repeats of a held key (from 0.66 s on)


class DesktopSessionTest(unittest.TestCase):

    def assert_said_and_printed(self, s, words):
        lines = [line.strip() for line in s.stderr_lines() if words in line]
        self.assertTrue(lines, "stderr should say %r\n%s" % (words, s.describe()))
        self.assertIn(lines[-1], s.said(), "the player should hear it\n" + s.describe())

    def test_without_a_desktop_session_it_says_so_and_exits_with_status_1(self):
        # As from a text console: no DISPLAY, WAYLAND_DISPLAY or SDL_VIDEODRIVER at all.
        with GameSession(env={"DISPLAY": None}) as s:
            self.assertEqual(s.wait_exit(), 1, s.describe())
            self.assert_said_and_printed(s, NEEDS_A_SESSION)

    def test_when_the_session_ends_under_the_game_it_says_so_and_exits_with_status_1(self):
        with GameSession() as s:
            s.wait_said("start game")
            s.end_display()
            self.assertEqual(s.wait_exit(), 1, s.describe())
            self.assert_said_and_printed(s, NEEDS_A_SESSION)

    def test_a_key_already_down_when_the_focus_comes_back_is_no_key_press(self):
        with GameSession() as s:
            game = s.wait_window()
            s.wait_said("start game")
            other = s.open_other_window()

            # Down held in the game, across a switch to another window and back: one move.
            s.focus(game)
            s.wait_idle()
            mark = s.speech_mark()
            s.key_down("Down")
            s.wait_said("instructions", since=mark)
            s.focus(other)
            time.sleep(SETTLE_S)
            s.focus(game)
            time.sleep(SETTLE_S)
            s.key_up("Down")
            s.wait_quiet()
            self.assertEqual(s.said_since(mark), ["instructions"],
                             "a key held across the focus should move once\n" + s.describe())
            # Released, the same key counts again.
            self.assertEqual(s.press("Down"), ["donate"], s.describe())

            self.assertEqual(s.press("Up"), ["instructions"], s.describe())
            s.press("Up", text="start game")
            s.start_game()
            row = [int(d) for d in s.press("space")[0].split()]
            self.assertEqual(s.press("Right"), [str(row[1])], s.describe())

            # Alt and Shift held in another window and released once the game has the
            # focus (as with Alt+Tab): no error sound, and the cursor stays where it was.
            for modifier in ("Alt_L", "Shift_L"):
                s.focus(other)
                s.key_down(modifier)
                s.focus(game)
                mark, audio = s.speech_mark(), s.audio_mark()
                s.key_up(modifier)
                s.wait_idle()
                s.wait_audio_seconds(audio + SETTLE_S)
                self.assertLess(s.audio_loudest(audio), AUDIBLE,
                                "%s held from elsewhere played a sound\n%s"
                                % (modifier, s.describe()))
                self.assertEqual(s.said_since(mark), [], s.describe())
            self.assertEqual(s.press("space"), [spoken(row[1:])],
                             "the cursor should not have moved\n" + s.describe())

            # A modifier pressed on its own while the game has the focus is a key press.
            audio = s.audio_mark()
            s.key("Shift_L")
            s.wait_audible(since_s=audio)
            self.assertEqual(s.press("Right"), [str(row[0])],
                             "the cursor should have been cleared\n" + s.describe())
            self.assertEqual(s.press("Escape"), ["start game"], s.describe())
            self.assertEqual(s.quit(), 0, s.describe())


if __name__ == "__main__":
    unittest.main()
