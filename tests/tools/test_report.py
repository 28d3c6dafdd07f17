# SPDX-License-Identifier: GPL-3.0-or-later
"""The benchmark's figures and their summaries (bench/report.py)."""

import unittest

import paths  # noqa: F401
import report


class ReportTest(unittest.TestCase):

    def test_percentile_is_the_nearest_rank(self):
        cases = [([5.0], 0.9, 5.0), (list(range(1, 11)), 0.9, 9), (list(range(10, 0, -1)), 0.5, 5),
                 ([3.0, 1.0], 0.0, 1.0), ([3.0, 1.0], 1.0, 3.0)]
        for values, share, expected in cases:
            with self.subTest(values=values, share=share):
                self.assertEqual(report.percentile_value(values, share), expected)

    def test_spread_is_the_median_with_min_and_max(self):
        self.assertEqual(report.spread([3.0, 1.0, 2.5], "ms"), "2.5 ms (min 1.0, max 3.0, n=3)")
        self.assertEqual(report.spread([0.5, 0.75], "ms", 2), "0.62 ms (min 0.50, max 0.75, n=2)")
        self.assertIsNone(report.spread([], "ms"))

    def test_only_the_figures_measured_are_reported(self):
        figures = report.Figures(intro_ns=3_200_000_000)
        figures.add("startup", 50.0)
        figures.add_all("key_to_speech", [0.5, 0.6, 0.7])
        self.assertEqual(report.rows(figures), [
            ("start-up overhead, shipped data", "50.0 ms (min 50.0, max 50.0, n=1)", "<= 25 ms"),
            ("key to speech (XTest to the text at the endpoint)",
             "0.60 ms (min 0.50, max 0.70, n=3)", "median <= 1.2 ms"),
            ("  90th percentile", "0.70 ms", "<= 2 ms"),
        ])

    def test_the_floor_program_is_reported_beside_the_game(self):
        figures = report.Figures(intro_ns=3_200_000_000)
        figures.add_all("key_to_speech", [0.5, 0.7])
        figures.add_all("floor_key_to_speech", [0.4, 0.5, 0.6])
        self.assertEqual(report.rows(figures)[2:], [
            ("key to speech of the floor program (a window and SSIP only)",
             "0.50 ms (min 0.40, max 0.60, n=3)", "game's median <= this + 0.3 ms"),
            ("  90th percentile", "0.60 ms", ""),
        ])


if __name__ == "__main__":
    unittest.main()
