#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The test suite's time, per label: runs ./test (optionally in a fresh clone, on the
given processors) with every line of its output stamped as it arrives, then prints how
long the build before ctest took, how long ctest took, and for each label its tests,
their summed run time, and the stretch of the run during which at least one of them ran.

    bench/suite_times.py                          ./test of this checkout
    bench/suite_times.py --clone /tmp/x --cpus 0,1 -- -j8   a fresh clone, two cores
    bench/suite_times.py --log /tmp/x/suite-times.log       a stamped log read again

The stamped log is kept beside the checkout's build trees (build/suite-times.log); the
labels come from the test tree's own ctest (ctest --show-only=json-v1).
"""

import argparse
import json
import os
import re
import resource
import subprocess
import sys
import time

_STAMP = re.compile(r"^(\d+\.\d+) (.*)$")
# Tests are known by their numbers, as their names may hold spaces.
_START = re.compile(r"^\s*Start\s+(\d+): ")
_END = re.compile(r"^\s*\d+/\d+ Test\s+#(\d+): .*? \.{3,}\**\s*(\S+)\s+([\d.]+) sec$")
_TOTAL = re.compile(r"^Total Test time \(real\) =\s*([\d.]+) sec$")
_EXIT = re.compile(r"^\$ exit -?\d+, processor time ([\d.]+) s$")
_HEADER = "Test project "


def run_stamped(checkout, cpus, test_args, log_path):
    """Run ./test in `checkout`, stamping each line with the seconds since it started;
    the exit status."""
    command = [os.path.join(checkout, "test")] + test_args
    if cpus:
        command = ["taskset", "-c", cpus] + command
    began = time.monotonic()
    with open(log_path, "w", encoding="utf-8") as log:
        log.write("%.3f $ %s\n" % (0.0, " ".join(command)))
        proc = subprocess.Popen(command, cwd=checkout, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True, errors="replace")
        for line in proc.stdout:
            sys.stdout.write(line)
            log.write("%.3f %s" % (time.monotonic() - began, line))
            log.flush()
        status = proc.wait()
        used = resource.getrusage(resource.RUSAGE_CHILDREN)
        log.write("%.3f $ exit %d, processor time %.1f s\n"
                  % (time.monotonic() - began, status, used.ru_utime + used.ru_stime))
    return status


def read_log(log_path):
    """[(seconds, line)] of a stamped log."""
    lines = []
    with open(log_path, encoding="utf-8", errors="replace") as f:
        for raw in f:
            match = _STAMP.match(raw.rstrip("\n"))
            if match:
                lines.append((float(match.group(1)), match.group(2)))
    return lines


def test_labels(tree):
    """{test number: (name, [labels])} of a build tree's tests."""
    # ctest rewrites the tree's log of the last run even when it only lists the tests: the
    # run's log, with the output of each test that failed, is put back.
    last_log = os.path.join(tree, "Testing", "Temporary", "LastTest.log")
    kept = None
    if os.path.exists(last_log):
        with open(last_log, "rb") as f:
            kept = f.read()
    shown = subprocess.run(["ctest", "--show-only=json-v1"], cwd=tree, check=True,
                           capture_output=True, text=True).stdout
    if kept is not None:
        with open(last_log, "wb") as f:
            f.write(kept)
    labels = {}
    for number, test in enumerate(json.loads(shown)["tests"], start=1):
        values = [p["value"] for p in test.get("properties", []) if p["name"] == "LABELS"]
        labels[number] = (test["name"], values[0] if values else ["(none)"])
    return labels


def covered(intervals):
    """Seconds covered by at least one of the (start, end) intervals."""
    total, reach = 0.0, None
    for start, end in sorted(intervals):
        if reach is None or start > reach:
            total += end - start
            reach = end
        elif end > reach:
            total += end - reach
            reach = end
    return total


def summarise(lines, labels):
    """The figures of one stamped run, as printed lines."""
    ctest_began = ctest_ended = None
    starts, tests, outcomes = {}, {}, {}
    for at, line in lines:
        if ctest_began is None and line.startswith(_HEADER):
            ctest_began = at
        start = _START.match(line)
        if start:
            starts[int(start.group(1))] = at
            continue
        end = _END.match(line)
        if end:
            name = int(end.group(1))
            tests[name] = (starts.get(name, at - float(end.group(3))), at,
                           float(end.group(3)))
            outcomes[name] = end.group(2)
        elif _TOTAL.match(line):
            ctest_ended = at
    if not lines or ctest_began is None:
        return ["no ctest run in the log"]
    total = lines[-1][0]
    ctest_ended = ctest_ended or total
    used = _EXIT.match(lines[-1][1])
    out = ["before ctest (packages, configure, build): %7.1f s" % ctest_began,
           "ctest:                                    %7.1f s" % (ctest_ended - ctest_began),
           "whole run:                                %7.1f s" % total,
           "processor time of the whole run:          %7s s" % (
               "%.1f" % float(used.group(1)) if used else "?"),
           "",
           "%-10s %6s %10s %10s %10s  %s" % ("label", "tests", "summed s", "running s",
                                              "ended at s", "longest test"),
           ]
    by_label = {}
    for number, figures in tests.items():
        name, names_labels = labels.get(number, ("#%d" % number, ["(unknown)"]))
        for label in names_labels:
            by_label.setdefault(label, []).append((name, figures))
    for label in sorted(by_label):
        entries = by_label[label]
        longest = max(entries, key=lambda e: e[1][2])
        out.append("%-10s %6d %10.1f %10.1f %10.1f  %s (%.1f s)" % (
            label, len(entries), sum(f[2] for _, f in entries),
            covered([(f[0], f[1]) for _, f in entries]),
            max(f[1] for _, f in entries) - ctest_began, longest[0], longest[1][2]))
    not_passed = ["%s (%s)" % (labels.get(n, ("#%d" % n,))[0], o)
                  for n, o in sorted(outcomes.items()) if o != "Passed"]
    if not_passed:
        out += ["", "not passed: " + ", ".join(not_passed)]
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--clone", metavar="DIR",
                        help="clone this checkout's HEAD into DIR (new) and run there")
    parser.add_argument("--cpus", help="processors to run on, as taskset -c takes them")
    parser.add_argument("--log", help="only read this stamped log again")
    parser.add_argument("--tree", help="the test build tree for the labels "
                        "(default: build/test of the checkout the log came from)")
    parser.add_argument("test_args", nargs="*", help="arguments for ./test (after --)")
    args = parser.parse_args()
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    status = 0
    if args.log:
        log_path = os.path.abspath(args.log)
        checkout = os.path.dirname(os.path.dirname(log_path))
    else:
        checkout = here
        if args.clone:
            checkout = os.path.abspath(args.clone)
            subprocess.run(["git", "clone", "--quiet", here, checkout], check=True)
        os.makedirs(os.path.join(checkout, "build"), exist_ok=True)
        log_path = os.path.join(checkout, "build", "suite-times.log")
        status = run_stamped(checkout, args.cpus, args.test_args, log_path)
    tree = args.tree or os.path.join(checkout, "build", "test")
    print("\n== the suite's time (%s)" % log_path)
    print("\n".join(summarise(read_log(log_path), test_labels(tree))))
    return status


if __name__ == "__main__":
    sys.exit(main())
