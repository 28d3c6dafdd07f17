#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Key to speech: how long after a key press the game's text reaches the speech daemon.

Runs the game under the end-to-end harness (its own Xvfb and speech daemon), starts a
puzzle, then presses Right and Left in turn, each press injected with XTest straight from
this process (starting a program per key would swamp the figure). Each press is timed from
just before it is sent to the X server to the daemon's protocol log entry of the SPEAK
that follows it (the daemon stamps each entry in microseconds).

    bench/key_to_speech.py BINARY [BINARY...] [--floor PROGRAM] [--presses 40] [--rounds 3]

With several binaries the rounds alternate between them; --floor adds the floor program
(build/bench/bench/speech_floor), whose keys are pressed as soon as it says "ready". Prints
the median, 90th percentile, min and max of each round and of all its presses.
"""

import argparse
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "tests"))

from kit import x11  # noqa: E402
from kit.processes import read_bytes  # noqa: E402
from kit.session import GameSession  # noqa: E402
from kit.ssip import speak_times  # noqa: E402
from report import latency_summary  # noqa: E402


def one_round(binary, presses, gap_s, floor):
    with GameSession(binary=binary) as s:
        if floor:
            s.wait_said("ready")
        else:
            s.wait_said("start game")
            s.start_game()
        keyboard = x11.connect(s.display)
        try:
            codes = [x11.key(keyboard, name) for name in ("Right", "Left")]
            # The daemon stamps its log with the wall clock.
            sent = []
            for i in range(presses):
                sent.append(x11.press(keyboard, codes[i % 2], clock=time.time))
                time.sleep(gap_s)
        finally:
            keyboard.close()
        time.sleep(0.5)
        speaks = speak_times(read_bytes(s.protocol_log))
        if not floor:  # the floor program just ends with the session
            s.key("Escape")
    if not speaks or speaks[-1] < sent[0]:
        raise RuntimeError("no SPEAK reached the daemon after the first key press: %r" % s.said())
    latencies = []
    for t in sent:
        later = [v for v in speaks if v >= t]
        if later:
            latencies.append((later[0] - t) * 1000.0)
    return latencies


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("binaries", nargs="+")
    parser.add_argument("--floor", help="the floor program, timed in turn with the binaries")
    parser.add_argument("--presses", type=int, default=40)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--gap", type=float, default=0.15, help="seconds between presses")
    args = parser.parse_args()
    programs = args.binaries + ([args.floor] if args.floor else [])
    everything = {b: [] for b in programs}
    for r in range(args.rounds):
        for binary in programs:
            latencies = one_round(os.path.abspath(binary), args.presses, args.gap,
                                  binary == args.floor)
            everything[binary] += latencies
            print("round %d %s: %s" % (r + 1, binary, latency_summary(latencies)), flush=True)
    for binary, values in everything.items():
        print("all %s: %s" % (binary, latency_summary(values)))


if __name__ == "__main__":
    main()
