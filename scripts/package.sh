#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian packages of Pivotrix and its library (pivotrix, liborvellegames2,
# liborvellegames-dev) from an optimised build tree of its own and prints their paths.
# Usage: scripts/package.sh [BUILD_DIR]     (default: build/package)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build/package}")
cd "$root"
# What the packages hold is readable by all, whoever builds them.
umask 022
scripts/install-deps.sh package >&2
# Two builds of the same source make the same package: time stamps come from the source
# (scripts/source-date.sh) and no build path is kept.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(scripts/source-date.sh)}
export SOURCE_DATE_EPOCH
# Debian's hardening flags, as a package built by Debian's own tools gets them (the game
# and the shared library alike); the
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
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DCMAKE_SHARED_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >&2
cmake --build "$build" -j"$(nproc)" >&2
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >&2)
# The shared library's package gets a symbols file, from which dpkg-shlibdeps gives a game
# that links the library the lowest version holding every name it uses. dpkg-gensymbols
# makes it from the packaged library, once that exports exactly the committed list.
add_symbols() {
  local root=$1 library version package
  library=$(find "$root" -name 'liborvellegames.so.*.*' -type f)
  tests/abi/check_symbols.sh "$library" liborvellegames/abi/liborvellegames.symbols >&2
  version=$(sed -n 's/^Version: //p' "$root/DEBIAN/control")
  package=$(sed -n 's/^Package: //p' "$root/DEBIAN/control")
  # Newer dpkg-gensymbols read the source's debian/control: the package's own stanza.
  mkdir -p "$root/../debian"
  printf 'Source: pivotrix\n\nPackage: %s\nArchitecture: any\n' "$package" \
    >"$root/../debian/control"
  (cd "$root/.." && dpkg-gensymbols -q -p"$package" -v"$version" -P"$root" \
    -O"$root/DEBIAN/symbols")
  sed -i '1a * Build-Depends-Package: liborvellegames-dev' "$root/DEBIAN/symbols"
  chmod 644 "$root/DEBIAN/symbols"
}
# CPack counts each directory's size on disk into Installed-Size, which differs from one
# file system to another (4 KiB on ext4, a few bytes on tmpfs). The field is set again as
# dpkg-gencontrol computes it, from what the package holds: each file's or link's size in
# KiB rounded up, 1 for each directory; and dpkg-deb makes the package again around it.
for deb in "$build"/*.deb; do
  tree=$(mktemp -d "$build/deb.XXXXXX")
  dpkg-deb --raw-extract "$deb" "$tree/root"
  # The shared library's package is named after its SONAME (liborvellegames2).
  [[ ! $(basename "$deb") =~ ^liborvellegames[0-9]+_ ]] || add_symbols "$tree/root"
  size=$(cd "$tree/root" && find . -path ./DEBIAN -prune -o -printf '%y %s\n' |
    awk '{ total += ($1 == "f" || $1 == "l") ? int(($2 + 1023) / 1024) : 1 } END { print total }')
  sed -i "s/^Installed-Size: .*/Installed-Size: $size/" "$tree/root/DEBIAN/control"
  dpkg-deb --root-owner-group --build "$tree/root" "$deb" >/dev/null
  rm -rf "$tree"
done
ls "$build"/*.deb
