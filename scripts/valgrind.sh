#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the game without sanitizers (the `valgrind` preset) and runs one
# end-to-end game under valgrind's memcheck (tests/e2e/test_valgrind.py).
# Usage: scripts/valgrind.sh [--build-only]
# (CTest builds with --build-only and runs the module as e2e.test_valgrind.)
set -euo pipefail
cd "$(dirname "$0")/.."
source=$PWD
cmake --preset valgrind >/dev/null
cmake --build --preset valgrind -j2 --target pivotrix
[[ "${1:-}" == --build-only ]] && exit 0
cd tests/e2e
PIVOTRIX_BINARY="$source/build/valgrind/pivotrix/pivotrix" PIVOTRIX_SOURCE="$source" \
  PYTHONDONTWRITEBYTECODE=1 exec /usr/bin/python3 -m unittest -v test_valgrind
