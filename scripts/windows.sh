#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-builds Pivotrix for 64-bit Windows with mingw-w64 and packages it: a zip with the
# game's folder and an NSIS installer. Prints the zip's path last.
# Usage: scripts/windows.sh [BUILD_DIR] [--deps-only]     (default: build/windows)
#   --deps-only  only builds the Windows dependencies and prints their prefix
#   The dependencies come from scripts/windows-deps.sh (a cache outside the clone).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/windows
deps_only=false
for argument in "$@"; do
  case "$argument" in
    --deps-only) deps_only=true ;;
    -*) echo "usage: $0 [BUILD_DIR] [--deps-only]" >&2; exit 2 ;;
    *) build=$(realpath -m "$argument") ;;
  esac
done
cd "$root"
scripts/install-deps.sh windows >&2

export PIVOTRIX_WINDOWS_DEPS
PIVOTRIX_WINDOWS_DEPS=$(scripts/windows-deps.sh)
if $deps_only; then
  echo "$PIVOTRIX_WINDOWS_DEPS"
  exit 0
fi
echo "windows.sh: only --deps-only is done so far" >&2
exit 1
