#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the cross-built tests of a Windows build tree (scripts/windows.sh builds them) under
# Wine: in a fresh Wine prefix, with one Wine server kept alive for the whole run, and
# failing when any test was skipped or not run, which ctest counts as passed (a failing
# SetUpTestSuite, say). Each program whose start Wine dropped (retry_silent_start.sh) is
# named after the run.
# Usage: tests/windows/run_tests.sh [BUILD_DIR [ctest arguments]]   (default: build/windows)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build/windows
if [[ $# -gt 0 && "$1" != -* ]]; then
  build=$(realpath -m "$1")
  shift
fi
# The prefix the build's test emulator names (the top-level CMakeLists.txt).
export WINEPREFIX=$build/wine WINEDEBUG=-all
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
log=$build/wine-tests.log
status=0
ctest --test-dir "$build" --output-on-failure -j2 --timeout 300 --no-tests=error "$@" |
  tee "$log" || status=$?
grep -h "^retry_silent_start.sh: retried: " "$build/Testing/Temporary/LastTest.log" || true
if grep -q "tests did not run:" "$log"; then
  echo "run_tests.sh: some tests were skipped or not run; each must run and pass" >&2
  exit 1
fi
exit "$status"
