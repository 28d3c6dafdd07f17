# SPDX-License-Identifier: GPL-3.0-or-later
"""The figures gathered over the runs and their report: each as the median with min and max,
beside its target."""

import statistics

MS = 1_000_000


class Figures:
    def __init__(self, intro_ns):
        self.intro_ns = intro_ns
        self.values = {}
        self.phases = {}

    def add(self, name, value):
        self.values.setdefault(name, []).append(value)

    def add_all(self, name, values):
        self.values.setdefault(name, []).extend(values)

    def add_phase(self, name, value):
        self.phases.setdefault(name, []).append(value)


def spread(values, unit, digits=1):
    if not values:
        return None
    return "%.*f %s (min %.*f, max %.*f, n=%d)" % (
        digits, statistics.median(values), unit, digits, min(values), digits, max(values),
        len(values))


def percentile_value(values, share):
    """The value below which `share` of the values lie, nearest rank."""
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(share * (len(ordered) - 1))))]


def latency_summary(values):
    """Latencies in milliseconds on one line: median, 90th percentile, extremes, count."""
    return "median %.2f ms  p90 %.2f ms  min %.2f  max %.2f  (n=%d)" % (
        statistics.median(values), percentile_value(values, 0.9), min(values), max(values),
        len(values))


def percentile(values, share):
    if not values:
        return None
    return "%.2f ms" % percentile_value(values, share)


def rows(figures):
    """(figure, its value, its target) for every figure measured."""
    v = figures.values
    intro = "< intro (%.0f ms)" % (figures.intro_ns / MS)
    table = [
        ("start-up overhead, shipped data", spread(v.get("startup"), "ms"), "<= 25 ms"),
        ("start-up overhead, 100 extra sounds of 1-5 s", spread(v.get("extra100_startup"), "ms"),
         "<= 350 ms"),
        ("  of which decoding the intro", spread(v.get("extra100_bank"), "ms"), ""),
        ("  whole bank decoded, after the intro began", spread(v.get("extra100_bank_done"), "ms"),
         intro),
        ("key to speech (XTest to the text at the endpoint)", spread(v.get("key_to_speech"), "ms", 2),
         "median <= 1.2 ms"),
        ("  90th percentile", percentile(v.get("key_to_speech"), 0.9), "<= 2 ms"),
        ("key to speech in the menu, the music playing", spread(v.get("menu_key_to_speech"), "ms", 2),
         "median <= 1.6 ms"),
        ("  90th percentile", percentile(v.get("menu_key_to_speech"), 0.9), ""),
        ("key to speech of the floor program (a window and SSIP only)",
         spread(v.get("floor_key_to_speech"), "ms", 2), "game's median <= this + 0.3 ms"),
        ("  90th percentile", percentile(v.get("floor_key_to_speech"), 0.9), ""),
        ("key to sound (Enter to first audible buffer + its length)",
         spread(v.get("key_to_sound"), "ms"), "<= 15 ms"),
        ("  key to the game's play call", spread(v.get("key_to_play"), "ms", 2), ""),
        ("  play call to the end of the next mix", spread(v.get("play_to_buffer"), "ms", 2), ""),
        ("  mixer buffer", spread(v.get("buffer_ms"), "ms"), ""),
        ("  buffer gaps over two buffers while playing (underruns)", spread(v.get("gaps"), "", 0),
         ""),
        ("    of them the game's own (no processor stalled)", spread(v.get("own_gaps"), "", 0), "0"),
        ("  longest gap between buffers while playing", spread(v.get("max_gap"), "ms"), ""),
        ("CPU, idle menu with music", spread(v.get("idle_cpu"), "% of a core", 2), "<= 1 %"),
        ("  share of its buffers with music in them", spread(v.get("idle_audible"), "%"),
         "100 %"),
        ("CPU, win cut scene", spread(v.get("scene_cpu"), "% of a core", 2), "<= 2 %"),
        ("peak resident memory, shipped data", spread(v.get("peak_rss"), "MiB"), "<= 23.2 MiB"),
        ("peak resident memory, 400 extra sounds", spread(v.get("extra400_peak_rss"), "MiB"), ""),
        ("start-up overhead, 400 extra sounds", spread(v.get("extra400_startup"), "ms"), ""),
        ("  whole bank decoded, after the intro began", spread(v.get("extra400_bank_done"), "ms"),
         intro),
    ]
    return [row for row in table if row[1] is not None]


def report(figures):
    table = rows(figures)
    width = max(len(r[0]) for r in table)
    print("\nfigure".ljust(width + 1), " median (min, max, runs)", " " * 22, "target")
    for name, value, target in table:
        print(name.ljust(width), "", value.ljust(46), target)
    if not figures.phases:
        return
    print("\nwhere the start-up overhead goes, shipped data (ms, median):")
    for name, values in figures.phases.items():
        print("  %-40s %7.1f   (min %.1f, max %.1f)" % (name, statistics.median(values),
                                                        min(values), max(values)))
    print("  %-40s %7.1f" % ("sum of the medians",
                             sum(statistics.median(x) for x in figures.phases.values())))
