#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the cross-built tests of build/windows (the windows test preset; scripts/windows.sh
# builds them) under Wine: in a fresh Wine prefix, with one Wine server kept alive for the
# whole run, and failing when any test was skipped or not run, which ctest counts as passed
# (a failing SetUpTestSuite, say). Extra arguments go to ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
# The prefix the build's test emulator names (the top-level CMakeLists.txt).
export WINEPREFIX=$root/build/windows/wine WINEDEBUG=-all
# Wine names files in the Unix locale's character set: a UTF-8 locale of the tests' own,
# whatever the caller's (none at all in most containers), so non-ASCII names hold.
unset LANGUAGE "${!LC_@}"
export LANG=C.UTF-8
# Whatever an earlier run left of the old prefix ends first.
wineserver -k 2>/dev/null && wineserver -w
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
# Wine's services live on: they must not hold the output of ctest's tests.
wineboot --init >/dev/null 2>&1
log=$root/build/windows/wine-tests.log
# Now and then, with many programs starting together, Wine ends one before it runs at all
# (no output, in a hundredth of a second): a test that fails is run once more before it
# counts, and one that fails twice fails the run.
ctest --preset windows --repeat until-pass:2 "$@" | tee "$log"
if grep -q "tests did not run:" "$log"; then
  echo "run_tests.sh: some tests were skipped or not run; each must run and pass" >&2
  exit 1
fi
