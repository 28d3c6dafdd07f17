# SPDX-License-Identifier: GPL-3.0-or-later
"""Puts the test kit (tests/) and the benchmark scripts (bench/) on sys.path; the fixtures."""

import os
import sys

_HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(_HERE, os.pardir), os.path.join(_HERE, os.pardir, os.pardir, "bench")]


def fixture(name):
    return os.path.join(_HERE, "fixtures", name)
