# SPDX-License-Identifier: GPL-3.0-or-later
"""One run of the real game under valgrind's memcheck: start, walk the menu, read the
instructions, play a few keys of the puzzle, leave it, quit with Escape. Any invalid
access or definitely lost block outside the suppressed system libraries fails the run.

PIVOTRIX_BINARY must be a build without sanitizers (scripts/valgrind.sh builds the
`valgrind` preset and runs this module)."""

import os
import re
import shlex
import unittest

from harness import READER_HELP, GameSession, binary_path, first_line, source_dir

ERROR_STATUS = 97
# Everything is several times slower under memcheck.
SLOW = 120.0
ROW = re.compile(r"^[1-9]( [1-9]){8}$")


class ValgrindTest(unittest.TestCase):

    def test_a_game_walked_through_has_no_memory_errors_and_no_definite_leaks(self):
        with open(binary_path(), "rb") as f:
            if b"__asan_init" in f.read():
                self.skipTest("a sanitizer build cannot run under valgrind: use "
                              "scripts/valgrind.sh")
        with GameSession(launch=False) as s:
            log = os.path.join(s.logs, "memcheck.log")
            wrapper = os.path.join(s.scratch, "under-valgrind")
            command = ["valgrind", "--tool=memcheck", "--leak-check=full",
                       "--show-leak-kinds=definite", "--errors-for-leak-kinds=definite",
                       "--error-exitcode=%d" % ERROR_STATUS, "--num-callers=40",
                       # libdbus forks to autolaunch a bus; that child is not ours.
                       "--child-silent-after-fork=yes",
                       "--suppressions=" + os.path.join(source_dir(), "tests", "valgrind",
                                                        "system.supp"),
                       "--log-file=" + log, s.binary]
            with open(wrapper, "w") as f:
                f.write("#!/bin/sh\nexec %s \"$@\"\n" % " ".join(map(shlex.quote, command)))
            os.chmod(wrapper, 0o755)
            s.binary = wrapper
            s.launch()

            def report():
                with open(log, encoding="utf-8", errors="replace") as f:
                    return "memcheck log:\n%s\n%s" % (f.read(), s.describe())

            s.wait_said("start game", timeout=SLOW)
            self.assertEqual(s.press("Down", timeout=SLOW), ["instructions"],
                             s.describe())
            self.assertEqual(s.press("Return", timeout=SLOW), [READER_HELP],
                             s.describe())
            self.assertEqual(s.press("Down", timeout=SLOW),
                             [first_line("instructions.txt")], s.describe())
            self.assertEqual(s.press("Escape", timeout=SLOW),
                             ["instructions"], s.describe())
            self.assertEqual(s.press("Up", timeout=SLOW), ["start game"],
                             s.describe())

            s.start_game(timeout=SLOW)
            row = s.press("space", timeout=SLOW)
            self.assertRegex(row[-1], ROW, s.describe())
            digits = row[-1].split()
            self.assertEqual(s.press("Right", timeout=SLOW), [digits[1]],
                             s.describe())
            flipped = " ".join(reversed(digits[1:]))
            self.assertEqual(s.press("Return", timeout=SLOW), [flipped],
                             s.describe())
            self.assertEqual(s.press("Escape", timeout=SLOW), ["start game"],
                             s.describe())

            s.press("Escape", until=lambda: not s.running(), timeout=SLOW)
            status = s.wait_exit(timeout=SLOW)
            self.assertEqual(status, 0, report())


if __name__ == "__main__":
    unittest.main()
