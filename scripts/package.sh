#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian packages of Pivotrix and its library (pivotrix, liborvellegames2,
# liborvellegames-dev) from an optimised build tree of its own and prints their paths.
# Usage: scripts/package.sh [BUILD_DIR]     (default: build/package)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build/package}")
cd "$root"
scripts/install-deps.sh package >&2
# Two builds of the same source make the same package: time stamps come from the source
# (scripts/source-date.sh) and no build path is kept.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(scripts/source-date.sh)}
export SOURCE_DATE_EPOCH
# Debian's hardening flags, as a package built by Debian's own tools gets them; the
# later prefix map wins where the build tree lies inside the source tree.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
path_maps="-ffile-prefix-map=$root=. -ffile-prefix-map=$build=build"
# The game is linked with the search path it is installed with (none): a build-tree
# path removed at install time would leave its length behind in the program.
# Debian's places for a game (policy 11.11): the command in /usr/games, its static data
# in /usr/share/games/pivotrix, its program in /usr/lib/games/pivotrix. The compiler is
# run alone, as Debian's tools run it: a compiler launcher from the environment (a cache,
# say) may hand it the sources by paths relative to the build tree, which no map takes
# away.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_INSTALL_BINDIR=games -DPIVOTRIX_DATA_INSTALL_DIR=share/games/pivotrix \
  -DPIVOTRIX_GAME_INSTALL_DIR=lib/games/pivotrix \
  -DLIBORVELLEGAMES_BUILD_REFERENCE=ON \
  -DLIBORVELLEGAMES_REFERENCE_INSTALL_DIR=share/doc/liborvellegames-dev/html \
  -DPIVOTRIX_BUILD_TESTS=OFF -DPIVOTRIX_BUILD_BENCH=OFF \
  -DCMAKE_CXX_COMPILER_LAUNCHER= -DCMAKE_C_COMPILER_LAUNCHER= \
  -DCMAKE_BUILD_WITH_INSTALL_RPATH=ON \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS) $path_maps" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >&2
cmake --build "$build" -j"$(nproc)" >&2
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >&2)
ls "$build"/*.deb
