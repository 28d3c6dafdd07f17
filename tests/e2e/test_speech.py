# SPDX-License-Identifier: GPL-3.0-or-later
"""Speech that survives its surroundings: a speech daemon that dies and comes back, one that
accepts and never answers, a system voice without its data, last words that must be heard;
and the texts and commands that reach the daemon."""

import array
import os
import socket
import subprocess
import tempfile
import threading
import time
import unittest

from harness import (AUDIBLE, ESPEAK_CHANNELS, ESPEAK_RATE, NO_VOICE, SOLVED, GameSession,
                     raw_samples, spoken)


def last_sound_seconds(samples, threshold=300):
    """When the last sample louder than `threshold` of mono 22050 Hz audio plays."""
    last = next((i for i in range(len(samples) - 1, -1, -1) if abs(samples[i]) > threshold), 0)
    return last / float(ESPEAK_RATE)


def reference_samples(text):
    """espeak-ng saying `text` with its defaults, rendered to a file: its samples."""
    wav = subprocess.run(["espeak-ng", "-v", "en", "--stdout", text], capture_output=True,
                         check=True).stdout[44:]
    samples = array.array("h")
    samples.frombytes(wav[:len(wav) - len(wav) % 2])
    return samples


class SilentListener:
    """A Unix socket that accepts every connection and never answers: a hung daemon."""

    def __init__(self, path):
        self.connections = []
        self._socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._socket.bind(path)
        self._socket.listen(16)
        self._thread = threading.Thread(target=self._accept, daemon=True)
        self._thread.start()

    def _accept(self):
        try:
            while True:
                self.connections.append(self._socket.accept()[0])
        except OSError:
            pass

    def close(self):
        self._socket.shutdown(socket.SHUT_RDWR)
        self._socket.close()
        self._thread.join(timeout=5)
        for connection in self.connections:
            connection.close()


class SpeechTest(unittest.TestCase):

    def start_puzzle(self, s):
        """From the first menu: start a game, read the row with Space; the row, or a skip
        when a double flip of the whole row would win on the way."""
        s.wait_said("start game")
        s.start_game()
        row = [int(d) for d in s.press("space")[0].split()]
        if SOLVED in (row, row[::-1]):
            self.skipTest("the shuffle gave a row that flipping wins")
        return row

    def flip_is_heard(self, s):
        audio = s.audio_mark()
        s.key("Return")
        self.assertGreater(s.wait_audible(audio, AUDIBLE), AUDIBLE, s.describe())

    def test_a_daemon_that_dies_and_comes_back_is_spoken_to_again(self):
        with GameSession() as s:
            row = self.start_puzzle(s)
            s.kill_speechd()
            # Keys still act while nobody listens: each flip of the whole row is heard,
            # so the first one's failed speech did not hold the game.
            self.flip_is_heard(s)
            self.flip_is_heard(s)
            self.assertTrue(s.running(), s.describe())

            s.start_speechd()
            earlier = len(s.ssip_events())
            # Two flips of the whole row gave the row back.
            s.press("space", text=spoken(row))
            s.wait_for(lambda: spoken(row) in s.transcript(), what="the row to be voiced")
            priorities = [e.text for e in s.ssip_events()[earlier:]
                          if e.command == "SET" and "PRIORITY" in e.text.upper()]
            self.assertEqual(priorities, ["SELF PRIORITY MESSAGE"],
                             "the new connection should set the message priority once\n"
                             + s.describe())
            s.press("Escape", text="start game")
            self.assertEqual(s.quit(), 0, s.describe())

    def test_a_daemon_that_hangs_mid_game_holds_no_key_and_is_spoken_to_once_it_answers(self):
        with GameSession() as s:
            row = self.start_puzzle(s)
            s.freeze_speechd()
            try:
                self.flip_is_heard(s)
                # Past the daemon's patience: the next speak leaves it and knocks again.
                time.sleep(1.5)
                self.flip_is_heard(s)
                self.flip_is_heard(s)
            finally:
                s.freeze_speechd(False)
            # Three flips of the whole row reversed it.
            s.press("space", text=spoken(row[::-1]))
            s.press("Escape", text="start game")
            self.assertEqual(s.quit(), 0, s.describe())

    def test_a_daemon_that_never_answers_gives_way_to_the_system_voice(self):
        with GameSession(speechd=False, launch=False) as s:
            listener = SilentListener(s.speechd_sock)
            try:
                s.launch()
                s.wait_window()
                s.wait_espeak_audible(AUDIBLE)
                self.assertTrue(listener.connections,
                                "the game never knocked at the daemon's address\n"
                                + s.describe())
                self.assertEqual(s.quit(), 0, s.describe())
                self.assertNotIn(NO_VOICE, s.stdout())
            finally:
                listener.close()

    def test_no_daemon_and_a_system_voice_without_its_data_say_so_and_exit_0(self):
        with tempfile.TemporaryDirectory(prefix="pivotrix-no-voices-") as empty, \
                GameSession(speechd=False, env={"ESPEAK_DATA_PATH": empty}) as s:
            self.assertEqual(s.wait_exit(), 0, s.describe())
            self.assertEqual(s.stdout(), NO_VOICE, s.describe())
            self.assertEqual(s.windows_created(), [], "a window was opened\n" + s.describe())

    def test_without_sounds_the_system_voice_says_the_failure_to_its_end(self):
        with GameSession(speechd=False, sounds=False) as s:
            self.assertEqual(s.wait_exit(), 1, s.describe())
            message = [line for line in s.stderr_lines() if "sounds" in line]
            self.assertTrue(message, s.describe())
            self.assertGreater(s.espeak_rms(), AUDIBLE, s.describe())
            # The whole sentence was played before the program ended: its last sound is
            # heard when the voice, rendering it alone, makes its last sound.
            expected = last_sound_seconds(reference_samples(message[0].strip()))
            heard = last_sound_seconds(raw_samples(s.espeak_file, ESPEAK_RATE,
                                                   ESPEAK_CHANNELS))
            self.assertGreater(expected, 2.0, "the sentence should take seconds to say")
            self.assertAlmostEqual(heard, expected, delta=0.1,
                                   msg="the sentence's last sound: %.2f s of %.2f s\n%s"
                                   % (heard, expected, s.describe()))

    def slow_voice(self, s, seconds):
        """Make the session's recording voice take `seconds` per text before it records."""
        recorder = os.path.join(s.speechd_dir, "rec.sh")
        with open(recorder) as f:
            script = f.read()
        with open(recorder, "w") as f:
            f.write("sleep %s\n%s" % (seconds, script))

    def test_without_sounds_the_speech_daemon_says_the_failure_to_its_end(self):
        with GameSession(sounds=False, launch=False) as s:
            self.slow_voice(s, 1.5)
            s.launch()
            self.assertEqual(s.wait_exit(), 1, s.describe())
            message = [line.strip() for line in s.stderr_lines() if "sounds" in line]
            self.assertTrue(message, s.describe())
            self.assertEqual(s.said(), message, s.describe())
            self.assertEqual(s.transcript(), message,
                             "the program ended before its last words were spoken\n"
                             + s.describe())

    def test_a_voice_that_never_finishes_does_not_hold_the_exit(self):
        with GameSession(sounds=False, launch=False) as s:
            self.slow_voice(s, 120)
            s.launch()
            self.assertEqual(s.wait_exit(timeout=30), 1, s.describe())
            self.assertTrue(s.said(), s.describe())

    def test_texts_arrive_unchanged_with_the_priority_set_once(self):
        lines = [".\n", "..\n", ".starts with a dot\n", "ends with a line feed\n"]
        with GameSession(launch=False) as s:
            with open(os.path.join(s.game_dir, "files", "instructions.txt"), "w") as f:
                f.write("".join(lines))
            s.launch()
            s.wait_said("start game")
            s.press("Down", text="instructions")
            s.press("Return")
            for line in lines:
                self.assertEqual(s.press("Down"), [line], s.describe())
            self.assertEqual(s.press("Escape"), ["instructions"], s.describe())
            self.assertEqual(s.quit(), 0, s.describe())
            events = [(e.command, e.text) for e in s.ssip_events()
                      if e.command in ("SET", "SPEAK", "CANCEL")
                      and (e.command != "SET" or "PRIORITY" in e.text.upper())]
            said = [text for command, text in events if command == "SPEAK"]
            # One priority for the connection, then each text after a cancel of its own.
            self.assertEqual(events,
                             [("SET", "SELF PRIORITY MESSAGE")]
                             + [pair for text in said
                                for pair in (("CANCEL", "SELF"), ("SPEAK", text))],
                             s.describe())


if __name__ == "__main__":
    unittest.main()
