#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Key to braille: how long after a key press the puzzle's row shows its new cursor cell on
the braille display.

Runs the game under the end-to-end harness (its own Xvfb and speech daemon) with a brltty of
its own on the Virtual driver (kit.braille, from the files scripts/brltty-for-tests.sh
extracts; PIVOTRIX_BRLTTY names their directory), starts a puzzle, then presses Right and
Left in turn, each press injected with XTest straight from this process. Each press is timed
from just before it is sent to the X server to the display's first picture with the cursor
on the cell the key moves it to: the game's worker, BrlAPI, brltty and the Virtual driver's
socket all lie on that road. The speech of the same presses is timed too, for comparison.

    bench/key_to_braille.py BINARY [--presses 40] [--rounds 3] [--gap 0.15]
"""

import argparse
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "tests"))

from kit import x11  # noqa: E402
from kit.braille import VirtualDisplay  # noqa: E402
from kit.processes import read_bytes  # noqa: E402
from kit.session import GameSession  # noqa: E402
from kit.ssip import speak_times  # noqa: E402
from report import latency_summary  # noqa: E402


def one_round(display, binary, presses, gap_s):
    """Braille and speech latencies of `presses` keys, in ms."""
    with GameSession(binary=binary, env=display.env()) as s:
        s.wait_said("start game")
        s.start_game()
        display.wait_shown(s.press("space")[0], cursor=0)
        keyboard = x11.connect(s.display)
        try:
            codes = [x11.key(keyboard, name) for name in ("Right", "Left")]
            sent = []     # (monotonic, wall clock, the cursor cell the key leads to)
            for i in range(presses):
                wall = time.time()
                sent.append((x11.press(keyboard, codes[i % 2], clock=time.monotonic), wall,
                             2 if i % 2 == 0 else 0))
                time.sleep(gap_s)
        finally:
            keyboard.close()
        time.sleep(0.5)
        speaks = speak_times(read_bytes(s.protocol_log))
        s.key("Escape")
    braille, speech = [], []
    for at, wall, cursor in sent:
        shown = [u.at for u in display.updates if u.at >= at and u.cursor == cursor]
        if shown:
            braille.append((shown[0] - at) * 1000.0)
        said = [t for t in speaks if t >= wall]
        if said:
            speech.append((said[0] - wall) * 1000.0)
    return braille, speech


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("binary")
    parser.add_argument("--presses", type=int, default=40)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--gap", type=float, default=0.15, help="seconds between presses")
    args = parser.parse_args()
    braille_all, speech_all = [], []
    with tempfile.TemporaryDirectory(prefix="pivotrix-bench-braille-") as scratch:
        display = VirtualDisplay(scratch)
        display.start()
        try:
            for r in range(args.rounds):
                braille, speech = one_round(display, os.path.abspath(args.binary),
                                            args.presses, args.gap)
                braille_all += braille
                speech_all += speech
                print("round %d key to braille: %s" % (r + 1, latency_summary(braille)),
                      flush=True)
                print("round %d key to speech:  %s" % (r + 1, latency_summary(speech)),
                      flush=True)
        finally:
            display.stop()
    print("all key to braille: %s" % latency_summary(braille_all))
    print("all key to speech:  %s" % latency_summary(speech_all))


if __name__ == "__main__":
    main()
