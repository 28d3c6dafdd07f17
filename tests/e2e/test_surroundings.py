# SPDX-License-Identifier: GPL-3.0-or-later
"""Hostile surroundings: no HOME and no XDG_CONFIG_HOME, and a text file that is not a
regular file."""

import os
import pwd
import shutil
import unittest

from harness import END_OF_TEXT, READER_HELP, GameSession

INSTRUCTIONS_MISSING = "Instructions file is missing."


class SurroundingsTest(unittest.TestCase):

    def test_without_home_the_settings_directory_is_made_in_the_accounts_home(self):
        with GameSession(launch=False, as_user=True,
                         env={"HOME": None, "XDG_CONFIG_HOME": None}) as s:
            config = os.path.join(s.user.home, ".config")
            settings = os.path.join(config, "orvelle-games", "pivotrixconfig")
            made = [d for d in (config, os.path.dirname(settings), settings)
                    if not os.path.exists(d)]
            if not made:
                # An ordinary user running the tests may have played: their settings stay.
                self.skipTest("the settings directory is already in %s" % s.user.home)
            try:
                s.launch()
                s.wait_said("start game")
                self.assertTrue(os.path.isdir(made[-1]),
                                "no settings directory in the account's home\n" + s.describe())
                self.assertEqual(os.stat(made[-1]).st_uid, s.user.uid)
                self.assertEqual(s.quit(), 0, s.describe())
            finally:
                # Only what the game made goes: the account may be the one running the tests.
                shutil.rmtree(made[0], ignore_errors=True)

    def test_a_session_as_an_ordinary_user_leaves_no_account_behind(self):
        with GameSession(as_user=True) as s:
            s.wait_said("start game")
            self.assertEqual(pwd.getpwnam(s.user.name).pw_uid, s.user.uid)
            self.assertEqual(s.quit(), 0, s.describe())
        if os.geteuid() == 0:
            with self.assertRaises(KeyError, msg="the account %s stayed" % s.user.name):
                pwd.getpwnam(s.user.name)
            self.assertFalse(os.path.exists(s.user.home), "its home stayed")
        else:
            # The account is the one running the tests.
            self.assertEqual(s.user.uid, os.geteuid())

    def test_fifo_and_directory_as_instructions_give_the_fallback_line_at_once(self):
        with GameSession() as s:
            path = os.path.join(s.game_dir, "files", "instructions.txt")
            s.wait_said("start game")
            self.assertEqual(s.press("Down"), ["instructions"], s.describe())
            for kind, make in (("a FIFO", os.mkfifo), ("a directory", os.mkdir)):
                os.rmdir(path) if os.path.isdir(path) else os.remove(path)
                make(path)
                self.assertEqual(s.press("Return"), [READER_HELP], "%s\n%s" % (kind, s.describe()))
                self.assertEqual(s.press("Down"), [INSTRUCTIONS_MISSING],
                                 "%s\n%s" % (kind, s.describe()))
                self.assertEqual(s.press("Down"), [END_OF_TEXT], s.describe())
                self.assertEqual(s.press("Escape"), ["instructions"], s.describe())
            self.assertEqual(s.quit(), 0, s.describe())


if __name__ == "__main__":
    unittest.main()
