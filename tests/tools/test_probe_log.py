# SPDX-License-Identifier: GPL-3.0-or-later
"""The benchmark's reading of the probe's and the stall watcher's logs (bench/probe_log.py)
over small fixture logs: one buffer lasts 5 ms (1000 bytes of 4-byte frames at 50 kHz)."""

import unittest

from paths import fixture
import probe_log

MS = 1_000_000


def read(name, parse):
    with open(fixture(name)) as f:
        return parse(f)


class ProbeLogTest(unittest.TestCase):

    def setUp(self):
        self.events = read("probe.log", probe_log.parse_probe_log)
        self.buffers, self.buffer_ns = probe_log.audio_buffers(self.events)

    def test_the_logs_parse_line_by_line(self):
        self.assertEqual(self.events[0], ("libraries_loaded", 26 * MS, 0))
        self.assertEqual(len(self.events), 27)
        self.assertEqual(read("stalls.log", probe_log.parse_stall_log),
                         [(5016 * MS, 5018 * MS), (5036 * MS, 5050 * MS)])

    def test_startup_phases_add_up_from_exec_to_start_game(self):
        phases = probe_log.startup_phases(self.events, exec_ns=0, connected_ns=28.8 * MS,
                                          start_game_ns=3255.3 * MS, intro_ns=3200 * MS)
        expected = [("loading libraries", 26.0), ("speech connection", 2.8),
                    ("settings, random seed", 0.7), ("SDL init (video, events)", 11.2),
                    ("SDL audio init, window", 1.0), ("mixer", 1.3), ("decoding the intro", 9.9),
                    ("intro's wait beyond its length", 1.8),
                    ("menu music, first menu, speech", 0.6)]
        self.assertEqual([name for name, _ in expected], list(phases))
        for name, ms in expected:
            with self.subTest(name):
                self.assertAlmostEqual(phases[name], ms, places=6)

    def test_the_bank_is_done_when_the_last_thread_before_the_music_ends(self):
        self.assertAlmostEqual(probe_log.bank_done_ms(self.events), 3000 - 52.9, places=6)

    def test_audio_buffers(self):
        self.assertEqual(self.buffer_ns, 5 * MS)
        self.assertEqual(self.buffers[:2], [(4990 * MS, 0), (4995 * MS, 1)])

    def test_key_to_sound_counts_the_first_audible_buffer_after_the_play_call(self):
        cases = [  # pressed (ms): key to sound, key to play, play to buffer
            (4998, (17.0, 2.0, 10.0)),
            (4000, (1015.0, 1000.0, 10.0)),
        ]
        for pressed, expected in cases:
            with self.subTest(pressed=pressed):
                figures = probe_log.key_to_sound(self.events, self.buffers, self.buffer_ns,
                                                 pressed * MS)
                for value, want in zip(figures, expected):
                    self.assertAlmostEqual(value, want, places=6)

    def test_audible_share(self):
        cases = [((4990, 5005), 100.0 / 3), ((5010, 5060), 100.0), ((5065, 5065), 0.0)]
        for (begin, end), share in cases:
            with self.subTest(begin=begin, end=end):
                self.assertAlmostEqual(
                    probe_log.audible_percent(self.buffers, begin * MS, end * MS), share)

    def test_underruns_tell_the_machines_stalls_from_the_games_own(self):
        stalls = read("stalls.log", probe_log.parse_stall_log)
        cases = [  # begin, end (ms), stalls: gaps, the game's own, longest gap (ms)
            (5000, 5070, stalls, (2, 1, 25.0)),
            (5000, 5070, [], (2, 2, 25.0)),
            (5000, 5034, stalls, (1, 1, 15.0)),
            (4990, 5016, stalls, (0, 0, 10.0)),
        ]
        for begin, end, stall_list, expected in cases:
            with self.subTest(begin=begin, end=end, stalls=len(stall_list)):
                self.assertEqual(probe_log.underruns(self.buffers, self.buffer_ns, begin * MS,
                                                     end * MS, stall_list), expected)


if __name__ == "__main__":
    unittest.main()
