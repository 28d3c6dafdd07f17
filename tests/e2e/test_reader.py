# SPDX-License-Identifier: GPL-3.0-or-later
"""The text reader, opened from the menu on the instructions and the credits: line by line
reading, reading everything, copying a line or the whole text to the clipboard, closing,
and the texts shown when a file is missing."""

import os
import unittest

from harness import END_OF_TEXT as END, READER_HELP as HELP, GameSession, file_text

CREDITS_HEADER = "Pivotrix: brought to you by Harrowmere"


def whole_text(lines):
    """What Space says: every line after the help line, joined by single blanks."""
    return " ".join(lines + [END])


class ReaderTest(unittest.TestCase):

    def open_entry(self, s, downs, entry):
        """From "start game", go down to `entry` and open its text: the help line is said."""
        for _ in range(downs - 1):
            s.press("Down")
        self.assertEqual(s.press("Down"), [entry], s.describe())
        self.assertEqual(s.press("Return"), [HELP], s.describe())

    def last_said_after(self, s, key, text):
        """Press key, wait for `text`, and check that it is the last thing said."""
        said = s.press(key, text=text)
        self.assertEqual(said[-1], text, "after %s the game should end with %r\n%s"
                         % (key, text, s.describe()))
        return said

    def test_instructions_read_line_by_line_whole_and_copied(self):
        text = file_text("instructions.txt")
        lines = text.splitlines(keepends=True)
        self.assertGreater(len(lines), 3)
        self.assertNotIn("\r", text)
        with GameSession(launch=False) as s:
            # Written with CR LF line ends, the text still reads and copies with LF alone.
            with open(os.path.join(s.game_dir, "files", "instructions.txt"), "wb") as f:
                f.write(text.replace("\n", "\r\n").encode("utf-8"))
            s.launch()
            s.wait_said("start game")
            self.open_entry(s, 1, "instructions")

            self.assertEqual(s.press("Down"), [lines[0]], s.describe())
            self.assertEqual(s.press("Down"), [lines[1]], s.describe())
            self.assertEqual(s.press("Up"), [lines[0]], s.describe())

            self.assertEqual(s.press("space"), [whole_text(lines)], s.describe())

            self.last_said_after(s, "c", "Copied %s to the clipboard." % lines[0])
            self.assertEqual(s.clipboard(), lines[0], s.describe())

            self.assertEqual(s.press("Down"), [lines[1]], s.describe())
            self.assertEqual(s.press("Down"), [lines[2]], s.describe())
            self.last_said_after(s, "c", "Copied %s to the clipboard." % lines[2])
            self.assertEqual(s.clipboard(), lines[2], s.describe())

            self.last_said_after(s, "t", "Copied entire message to the clipboard.")
            self.assertEqual(s.clipboard(), text, s.describe())

            self.assertEqual(s.press("Escape"), ["instructions"], s.describe())
            # Back in the menu: the cursor is still on instructions.
            self.assertEqual(s.press("Down"), ["donate"], s.describe())
            self.assertEqual(s.quit(), 0, s.describe())

    def test_credits_start_with_the_header_and_copy_with_it(self):
        text = file_text("credits.txt")
        lines = text.splitlines(keepends=True)
        with GameSession() as s:
            s.wait_said("start game")
            self.open_entry(s, 3, "credits")

            self.assertEqual(s.press("Down"), [CREDITS_HEADER], s.describe())
            self.assertEqual(s.press("Down"), [lines[0]], s.describe())
            self.assertEqual(s.press("space"),
                             [whole_text([CREDITS_HEADER] + lines)], s.describe())

            # Walk to the end: the last line is "End of text.", and the reader stops there.
            for line in lines[1:]:
                self.assertEqual(s.press("Down"), [line], s.describe())
            self.assertEqual(s.press("Down"), [END], s.describe())
            mark = s.speech_mark()
            s.key("Down")
            s.wait_quiet()
            self.assertEqual(set(s.said_since(mark)) - {END}, set(),
                             "Down on the last line should not wrap\n" + s.describe())
            self.assertEqual(s.press("Up"), [lines[-1]], s.describe())

            self.last_said_after(s, "t", "Copied entire message to the clipboard.")
            self.assertEqual(s.clipboard(), CREDITS_HEADER + text, s.describe())

            self.assertEqual(s.press("Return"), ["credits"], s.describe())
            self.assertEqual(s.quit(), 0, s.describe())

    def test_missing_files_give_a_one_line_text(self):
        with GameSession(launch=False) as s:
            os.remove(os.path.join(s.game_dir, "files", "instructions.txt"))
            os.remove(os.path.join(s.game_dir, "files", "credits.txt"))
            s.launch()
            s.wait_said("start game")
            for downs, entry, line in ((1, "instructions", "Instructions file is missing."),
                                       (2, "credits", "Credits file is missing.")):
                self.open_entry(s, downs, entry)
                self.assertEqual(s.press("Down"), [line], s.describe())
                self.assertEqual(s.press("Down"), [END], s.describe())
                self.assertEqual(s.press("space"), [line + " " + END],
                                 s.describe())
                self.last_said_after(s, "t", "Copied entire message to the clipboard.")
                self.assertEqual(s.clipboard(), line, s.describe())
                self.assertEqual(s.press("Escape"), [entry], s.describe())
            self.assertEqual(s.quit(), 0, s.describe())


if __name__ == "__main__":
    unittest.main()
