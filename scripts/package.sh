#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package of Pivotrix from an optimised build tree of its own and
# prints the package's path.
# Usage: scripts/package.sh [BUILD_DIR]     (default: build/package)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build/package}")
cd "$root"
scripts/install-deps.sh package >&2
# Debian's hardening flags, as a package built by Debian's own tools gets them, and
# Debian's place for the programs of games.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_INSTALL_BINDIR=games \
  -DPIVOTRIX_BUILD_TESTS=OFF -DPIVOTRIX_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >&2
cmake --build "$build" -j"$(nproc)" >&2
rm -f "$build"/pivotrix_*.deb
(cd "$build" && cpack -G DEB >&2)
ls "$build"/pivotrix_*.deb
