#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Compiles the POSIX room's sources as a POSIX system other than Linux would take them:
each one as the build compiles it (compile_commands.json), with the system's name taken
away, so that what only Linux gives stays behind its guard and the other branch builds.
Usage: check_other_posix.py BUILD_DIR"""

import json
import shlex
import subprocess
import sys

NOT_LINUX = ["-U__linux__", "-U__linux", "-U__gnu_linux__", "-Ulinux"]


def syntax_only(entry):
    """The entry's command, checking its file alone, with Linux's names undefined."""
    arguments = shlex.split(entry["command"])
    kept = []
    skip = False
    for argument in arguments:
        if skip:
            skip = False
        elif argument == "-o":
            skip = True
        elif argument not in ("-c", entry["file"]):
            kept.append(argument)
    return kept + ["-fsyntax-only"] + NOT_LINUX + [entry["file"]]


def main(build_dir):
    with open(build_dir + "/compile_commands.json") as f:
        entries = [e for e in json.load(f) if "/liborvellegames/platform/posix/" in e["file"]]
    if not entries:
        print("no source of the POSIX room in " + build_dir, file=sys.stderr)
        return 1
    failed = 0
    for entry in entries:
        result = subprocess.run(syntax_only(entry), cwd=entry["directory"], capture_output=True,
                                text=True)
        if result.returncode != 0:
            failed += 1
            print(entry["file"] + ":\n" + result.stderr, file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
