#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs one end-to-end game under valgrind's memcheck (tests/e2e/test_valgrind.py) on the
# program of an optimised build without sanitizers: the tree the Debian package is made of
# (scripts/package.sh builds it there when it holds no program yet).
# Usage: scripts/valgrind.sh [BUILD_DIR]     (default: build/package)
# (CTest runs the module as e2e.test_valgrind on its own tree's package build.)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build/package}")
[[ -x "$build/pivotrix/pivotrix" ]] || "$root/scripts/package.sh" "$build" >/dev/null
cd "$root/tests/e2e"
PIVOTRIX_BINARY="$build/pivotrix/pivotrix" LD_LIBRARY_PATH="$build/liborvellegames" \
  PIVOTRIX_SOURCE="$root" PYTHONDONTWRITEBYTECODE=1 exec /usr/bin/python3 -m unittest -v test_valgrind
