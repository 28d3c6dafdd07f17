# SPDX-License-Identifier: GPL-3.0-or-later
"""The end-to-end tests' one import: what the game says and loads, and the test kit's names
(tests/kit: GameSession in kit.session, audio analysis in kit.audio, the speech protocol in
kit.ssip). See kit/session.py for how a session runs the game.
"""

import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))

from kit.accounts import OrdinaryUser, ordinary_user  # noqa: E402,F401
from kit.audio import (ESPEAK_CHANNELS, ESPEAK_RATE, GAME_CHANNELS, GAME_RATE,  # noqa: E402,F401
                       loudest_window_rms, raw_samples, raw_seconds, rms)
from kit.session import (AFTER_INTRO_S, AUDIBLE, DEFAULT_TIMEOUT, IDLE_S,  # noqa: E402,F401
                         POLL_INTERVAL, SILENT, WINDOW_NAME, GameSession, binary_path,
                         preload_path, source_dir)
from kit.ssip import SpeechEndpoint, SsipEvent, parse_protocol_log  # noqa: E402,F401

SPEECHD_SONAME = "libspeechd.so.2"      # what the game asks dlopen for
ESPEAK_SONAME = "libespeak-ng.so.1"

# What the game says and plays, shared by the test modules.
READER_HELP = ("Press space to read the whole text. Use up and down arrows to navigate the "
               "text line by line. Press c to copy the current line to the clipboard or t to "
               "copy the entire text. Press enter or escape when you are done reading.")
END_OF_TEXT = "End of text."
NO_VOICE = "No other speech providers found.\n"
SOLVED = list(range(1, 10))   # the puzzle's row in order
# A test that cannot use the row it was dealt leaves it for a new shuffle; this many unfit
# rows in a row (each at most 2 in 9!) mean the shuffle is broken.
SHUFFLES = 5


def file_text(name):
    """A text file shipped with the game, as UTF-8."""
    with open(os.path.join(source_dir(), "files", name), "rb") as f:
        return f.read().decode("utf-8")


def first_line(name):
    """The first line of a text file shipped with the game, its line end kept, as the
    reader says it."""
    return file_text(name).splitlines(keepends=True)[0]


def spoken(digits):
    """Digits of the row as the game says them: "4 9 2"."""
    return " ".join(str(d) for d in digits)


def solving_flips(row):
    """The digits to put the cursor on, one flip each, that put `row` in order: each digit
    in turn is sent to the end, then flipped into its place (at most 16 flips)."""
    row, flips = list(row), []
    for place, digit in enumerate(SOLVED):
        if row[place] == digit:
            continue
        at = row.index(digit)
        if at != len(row) - 1:
            flips.append(digit)
            row[at:] = reversed(row[at:])
        flips.append(row[place])
        row[place:] = reversed(row[place:])
    return flips


# Tune Echo, the example game of examples/tune-echo.
ECHO_ENTRIES = ["play", "tune length", "instructions", "credits", "learn sounds", "exit_game"]
_WRONG_NOTE = re.compile(r"^Wrong\. The tune was ((?:[1-5] ?)+)\. Again\.$")


def learn_tune(s, tries=8):
    """On Tune Echo's screen, as a player who missed the tune: press 1 until a wrong note
    makes the game name the tune. The tune's notes ("3", "1", ...), or None when the ones
    echoed the whole tune by chance (its result is then read, READER_HELP first). Each 1
    waits until the game and its speech have gone quiet: a wrong note's words still on
    their way would otherwise have another 1 pressed, which begins the echo anew."""
    mark = s.speech_mark()
    for _ in range(tries):
        s.key("1")
        s.wait_quiet()
        said = s.said_since(mark)
        if said == [READER_HELP]:
            return None
        if said:
            wrong = _WRONG_NOTE.match(said[0])
            if wrong is None or len(said) > 1:
                raise AssertionError("a wrong note should name the tune, and only that, "
                                     "not say %r\n%s" % (said, s.describe()))
            return wrong.group(1).split()
    raise AssertionError("%d ones were neither wrong nor the whole tune\n%s"
                         % (tries, s.describe()))


def echo_a_tune(s, menu_entry):
    """From Tune Echo's menu on "play": play, hear the tune, and learn it from a wrong note
    (learn_tune); a tune the ones echoed whole by chance is left, back at `menu_entry`, for
    a new one. The tune's notes, once the tune and the notes pressed were heard."""
    def heard(since, what):
        if s.audio_loudest(since) <= AUDIBLE:
            raise AssertionError("%s was not heard\n%s" % (what, s.describe()))
    for _ in range(SHUFFLES):
        audio = s.audio_mark()
        s.press("Return", text="Your turn.")
        heard(audio, "the tune")
        audio = s.audio_mark()
        tune = learn_tune(s)
        heard(audio, "the notes pressed")
        if tune is not None:
            return tune
        s.press("Return", text=menu_entry)
    raise AssertionError("%d tunes in a row were all ones\n%s" % (SHUFFLES, s.describe()))
