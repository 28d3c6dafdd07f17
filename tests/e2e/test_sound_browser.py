# SPDX-License-Identifier: GPL-3.0-or-later
"""Learn sounds: the names of the game's sounds are listed and each plays on Enter, while
the menu music is paused; names the game holds no sound for say so."""

import os
import shutil
import unittest

from harness import AUDIBLE, SILENT, GameSession

COULD_NOT = "Could not play sound."
GAME_SOUNDS = {"error", "flip", "win"}
NOT_LOADED = {"x.ogg", "late"}      # x.ogg.bak is not a sound; late.ogg came after start-up


class SoundBrowserTest(unittest.TestCase):

    def wait_quiet(self, s, since):
        """Wait until a sound that began after audio time `since` has ended."""
        def quiet():
            now = s.audio_seconds()
            return now > since + 0.5 and s.audio_loudest(now - 0.3, 0.3) < SILENT
        s.wait_for(quiet, what="the sound to end")

    def test_every_sound_is_listed_and_plays_and_unknown_ones_say_so(self):
        with GameSession(launch=False) as s:
            sounds = os.path.join(s.game_dir, "sounds")
            shutil.copy(os.path.join(sounds, "flip.ogg"), os.path.join(sounds, "x.ogg.bak"))
            s.launch()
            s.wait_said("start game")
            shutil.copy(os.path.join(sounds, "flip.ogg"), os.path.join(sounds, "late.ogg"))

            for entry in ("instructions", "donate", "credits", "learn sounds"):
                self.assertEqual(s.press("Down"), [entry], s.describe())
            names = s.press("Return")
            # The music is paused while the sounds are browsed.
            self.assertLess(s.listen(0.7, loudest=True), SILENT,
                            "the menu music should be paused in learn sounds\n"
                            + s.describe())

            expected = GAME_SOUNDS | NOT_LOADED
            while len(names) < len(expected):
                names += s.press("Down")
            self.assertEqual(len(names), len(set(names)), s.describe())
            self.assertEqual(set(names), expected,
                             "learn sounds should list every file of sounds/ but the intro "
                             "and the menu music, without extension\n" + s.describe())

            # Back up the list, playing each entry.
            for i in reversed(range(len(names))):
                name = names[i]
                mark, audio = s.speech_mark(), s.audio_mark()
                if name in GAME_SOUNDS:
                    s.press("Return", until=lambda: s.audio_loudest(audio) > AUDIBLE)
                    self.wait_quiet(s, audio)
                    self.assertEqual(s.said_since(mark), [],
                                     "playing %r should say nothing\n%s" % (name, s.describe()))
                else:
                    s.press("Return", text=name)
                    self.assertEqual(s.said_since(mark), [COULD_NOT, name],
                                     "playing %r\n%s" % (name, s.describe()))
                if i:
                    self.assertEqual(s.press("Up"), [names[i - 1]], s.describe())

            self.assertEqual(s.press("Escape"), ["start game"], s.describe())
            self.assertGreater(s.listen(1.0), AUDIBLE,
                               "the menu music should play again\n" + s.describe())
            self.assertEqual(s.quit(), 0, s.describe())


if __name__ == "__main__":
    unittest.main()
