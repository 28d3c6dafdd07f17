# SPDX-License-Identifier: GPL-3.0-or-later
"""The main menu as a player meets it: every entry heard in order, silent ends, the music,
leaving through "exit_game", a window close request that must not end the game, and the
donate entry opening the browser."""

import unittest

from harness import AUDIBLE, SILENT, GameSession

ENTRIES = ["start game", "instructions", "donate", "credits", "learn sounds", "exit_game"]
DONATE_URL = ("https://www.paypal.com/cgi-bin/webscr?cmd=_donations"
              "&business=donations@orvelle-games.com&lc=US"
              "&item_name=Donation+to+Orvelle+Games&no_note=0&cn=&currency_code=USD"
              "&bn=PP-DonationsBF:btn_donateCC_LG.gif:NonHosted")
NO_BROWSER = "Could not open the web browser."


class MenuTest(unittest.TestCase):

    def assert_key_says_nothing(self, s, key, why):
        mark = s.speech_mark()
        s.key(key)
        self.assert_nothing_said(s, mark, why)

    def assert_nothing_said(self, s, mark, why):
        s.wait_quiet()
        self.assertEqual(s.said_since(mark), [], why + "\n" + s.describe())

    def test_walk_the_menu_ignore_a_close_request_and_exit_through_exit_game(self):
        with GameSession() as s:
            s.wait_said("start game")
            # The menu music plays from the first menu on.
            start = s.audio_mark()
            s.wait_audio_seconds(start + 1.0)
            self.assertGreater(s.audio_rms(start, 1.0), AUDIBLE,
                               "the menu music should be heard in the menu\n" + s.describe())

            self.assert_key_says_nothing(s, "Up", "Up on the first entry should say nothing")

            for entry in ENTRIES[1:]:
                self.assertEqual(s.press("Down"), [entry], s.describe())
            self.assert_key_says_nothing(s, "Down",
                                         "Down on the last entry should say nothing")

            for entry in reversed(ENTRIES[:-1]):
                self.assertEqual(s.press("Up"), [entry], s.describe())
            self.assert_key_says_nothing(s, "Up",
                                         "Up back on the first entry should say nothing")

            # A close request from the window manager is ignored: the game goes on.
            mark = s.speech_mark()
            s.request_close()
            self.assert_nothing_said(s, mark, "a close request should be ignored")
            self.assertTrue(s.running(), "a close request ended the game\n" + s.describe())
            self.assertEqual(s.press("Down"), ["instructions"], s.describe())

            for entry in ENTRIES[2:]:
                self.assertEqual(s.press("Down"), [entry], s.describe())
            mark = s.speech_mark()
            s.press("Return", until=lambda: not s.running())
            self.assertEqual(s.wait_exit(), 0, s.describe())
            self.assertEqual(s.said_since(mark), [],
                             "nothing should be said after exit_game\n" + s.describe())
            self.assertEqual(s.said()[-1], "exit_game", s.describe())
            # Every entry cuts off whatever was still being said.
            events = s.speech_events()
            for i, (command, text) in enumerate(events):
                if command == "SPEAK":
                    self.assertGreater(i, 0, s.describe())
                    self.assertEqual(events[i - 1][0], "CANCEL",
                                     "%r was not preceded by a cancel\n%s" % (text, s.describe()))

    def test_a_key_pressed_during_the_intro_is_taken_and_a_held_key_acts_once(self):
        with GameSession(real_intro=True) as s:
            s.wait_window()
            s.key("Down")
            self.assertEqual(s.said(), [], "the key should be pressed during the intro\n"
                             + s.describe())
            s.wait_said("instructions")
            self.assertEqual(s.said(), ["start game", "instructions"], s.describe())

            mark = s.speech_mark()
            s.hold("Down", 1.5)
            s.wait_said("donate", since=mark)
            s.wait_quiet()
            self.assertEqual(s.said_since(mark), ["donate"],
                             "a held key should move one entry\n" + s.describe())

    def test_the_browser_launcher_starts_with_default_signals_and_none_of_the_games_files(self):
        with GameSession(xdg_open=True) as s:
            s.wait_said("start game")
            s.press("Down", text="instructions")
            s.press("Down", text="donate")
            s.press("Return")
            s.wait_for(lambda: s.launcher_start_state()[2], what="xdg-open to be run")
            ignored, blocked, descriptors = s.launcher_start_state()
            # The C library keeps a few real-time signals of its own, above the standard ones.
            standard = (1 << 31) - 1
            self.assertEqual(ignored & standard, 0, s.describe())
            self.assertEqual(blocked & standard, 0, s.describe())
            self.assertEqual(sorted(descriptors), [0, 1, 2], "%r\n%s" % (descriptors,
                                                                          s.describe()))
            self.assertEqual(s.quit(), 0, s.describe())

    def test_donate_opens_the_address_and_pauses_the_music_until_the_cursor_moves(self):
        with GameSession(xdg_open=True) as s:
            s.wait_said("start game")
            s.press("Down", text="instructions")
            s.press("Down", text="donate")
            start = s.audio_mark()
            s.wait_audio_seconds(start + 0.5)
            self.assertGreater(s.audio_rms(start, 0.5), AUDIBLE,
                               "the menu music should play before donate\n" + s.describe())

            self.assertEqual(s.press("Return"), ["donate"], s.describe())
            s.wait_for(s.opened_urls, what="xdg-open to be run")
            self.assertEqual(s.opened_urls(), [DONATE_URL], s.describe())

            # Paused: the mixer writes silence from shortly after the browser opened.
            self.assertLess(s.listen(1.0, loudest=True), SILENT,
                            "the music should be paused after donate\n" + s.describe())
            self.assertTrue(s.running(), s.describe())

            self.assertEqual(s.press("Down"), ["credits"], s.describe())
            self.assertGreater(s.listen(1.0), AUDIBLE,
                               "the music should resume once the cursor moves\n"
                               + s.describe())
            self.assertEqual(s.opened_urls(), [DONATE_URL],
                             "the browser should be opened once\n" + s.describe())
            self.assertEqual(s.quit(), 0, s.describe())

    def test_a_launcher_that_fails_is_reported_and_one_that_stays_open_holds_no_key(self):
        for launcher, failure in (("missing", True), ("failing", True), ("lingering", False)):
            with self.subTest(launcher=launcher), GameSession(xdg_open=launcher) as s:
                s.wait_said("start game")
                s.press("Down", text="instructions")
                s.press("Down", text="donate")
                mark = s.speech_mark()
                s.key("Return")
                if failure:
                    s.wait_said(NO_BROWSER, since=mark)
                    self.assertEqual(s.said_since(mark), ["donate", NO_BROWSER], s.describe())
                    self.assertIn(NO_BROWSER, s.stderr_lines(), s.describe())
                else:
                    s.wait_said("donate", since=mark)
                    s.wait_for(s.opened_urls, what="xdg-open to be run")
                    self.assert_nothing_said(s, mark + 1, "the launcher still runs")
                # The menu goes on at once, whatever the launcher does.
                self.assertEqual(s.press("Down"), ["credits"], s.describe())
                self.assertEqual(s.quit(), 0, s.describe())


if __name__ == "__main__":
    unittest.main()
