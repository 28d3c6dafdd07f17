#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The web build's figures, each beside its goal: the site's size gzipped, sounds included;
the page's start-up overhead on 127.0.0.1 (from the start of navigation to the first word
less the intro's length; where audio is locked, from the first key to the menu's first word
less the intro, plus the navigation to the prompt); and key to live-region change in headless
Chromium (the key's event in the page to the text in the live region, both on the page's own
clock). Builds nothing: it reads the zip scripts/web.sh made.

Usage: bench/web_page.py [--runs N] [--keys N] [BUILD_DIR]     (default: build/web)
"""

import argparse
import glob
import gzip
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "tests"))

from kit.browser import Browser, Site  # noqa: E402

SIZE_GOAL_BYTES = 1.5e6
STARTUP_GOAL_MS = 300.0
KEY_GOAL_MS = 5.0
START = "Press any key to start"
# Each key's event as the page receives it, on the page's clock.
RECORD_KEYS = ("window.keyTimes = []; window.addEventListener('keydown', "
               "() => window.keyTimes.push(performance.now()), true);")


def seconds_of(sound):
    return float(subprocess.check_output(["soxi", "-D", sound], text=True))


def summary(values):
    return "median %.1f (min %.1f, max %.1f, n=%d)" % (
        statistics.median(values), min(values), max(values), len(values))


def one_run(site, intro_ms, keys):
    with Browser() as page:
        page.call("Page.addScriptToEvaluateOnNewDocument", source=RECORD_KEYS)
        page.open(site.url)
        first = page.wait_heard(timeout=60)
        heard_at = page.evaluate("window.heard.map((e) => e.at)")
        navigation = heard_at[0]   # performance.now() counts from the navigation's start
        if first[-1] == START:
            page.press("space")
            page.wait_heard("start game", timeout=60)
            at = page.evaluate("window.heard.map((e) => e.at)")
            key_at = page.evaluate("window.keyTimes[0]")
            startup = navigation + (at[-1] - key_at) - intro_ms
        else:
            page.wait_heard("start game", timeout=60)
            startup = page.evaluate("window.heard.map((e) => e.at)")[-1] - intro_ms
        delays = []
        for key in range(keys):
            pressed = len(page.evaluate("window.keyTimes"))
            page.press("Down" if key % 2 == 0 else "Up")   # between the first two entries
            page.wait_heard(timeout=10)
            key_at = page.evaluate("window.keyTimes[%d]" % pressed)
            delays.append(page.evaluate("window.heard[window.heard.length - 1].at") - key_at)
        return startup, delays


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(
        os.path.dirname(os.path.abspath(__file__)), os.pardir, "build", "web"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--keys", type=int, default=40)
    arguments = parser.parse_args()
    zips = glob.glob(os.path.join(arguments.build, "pivotrix-*-web.zip"))
    if len(zips) != 1:
        sys.exit("no site zip in %s: run scripts/web.sh first" % arguments.build)
    folder = tempfile.mkdtemp(prefix="pivotrix-bench-site-")
    try:
        with zipfile.ZipFile(zips[0]) as archive:
            archive.extractall(folder)
            names = archive.namelist()
        size = sum(len(gzip.compress(open(os.path.join(folder, n), "rb").read(), 9))
                   for n in names)
        intro_ms = 1000 * seconds_of(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                  os.pardir, "sounds", "game-intro.ogg"))
        site = Site(folder)
        startups, delays = [], []
        for _ in range(arguments.runs):
            startup, run_delays = one_run(site, intro_ms, arguments.keys)
            startups.append(startup)
            delays += run_delays
        site.close()
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("site gzipped: %.2f MB (goal at most %.1f MB)" % (size / 1e6, SIZE_GOAL_BYTES / 1e6))
    print("start-up overhead, ms: %s (goal: median at most %.0f)"
          % (summary(startups), STARTUP_GOAL_MS))
    print("key to live region, ms: %s (goal: median at most %.0f)"
          % (summary(delays), KEY_GOAL_MS))


if __name__ == "__main__":
    main()
