#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the game without sanitizers (the `valgrind` preset) and runs one
# end-to-end game under valgrind's memcheck (tests/e2e/test_valgrind.py).
set -euo pipefail
cd "$(dirname "$0")/.."
source=$PWD
cmake --preset valgrind >/dev/null
cmake --build --preset valgrind -j2 --target pivotrix
cd tests/e2e
PIVOTRIX_BINARY="$source/build/valgrind/pivotrix/pivotrix" PIVOTRIX_SOURCE="$source" \
  PYTHONDONTWRITEBYTECODE=1 exec python3 -m unittest -v test_valgrind
