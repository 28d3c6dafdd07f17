#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-builds Pivotrix and its tests for 64-bit Windows with mingw-w64 (the windows
# preset) and packages the game: a zip holding the game's folder, Pivotrix/, and a 64-bit
# NSIS installer; then the library's SDK, liborvellegames-<version>-win64-sdk.zip, and the
# example games (examples/tune-echo, examples/beacon) built against the unpacked SDK in
# BUILD_DIR/tune-echo and BUILD_DIR/beacon.
# Prints the SDK's path, the installer's, then the game zip's, last.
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

export PKG_CONFIG_LIBDIR=$PIVOTRIX_WINDOWS_DEPS/lib/pkgconfig PKG_CONFIG_PATH=
cmake --preset windows -B "$build" >&2
cmake --build "$build" -j"$(nproc)" >&2
# Packages of older versions would stand beside the new ones.
rm -f "$build"/pivotrix-*-win64.zip "$build"/pivotrix-*-win64.exe \
  "$build"/liborvellegames-*-win64-sdk.zip
(cd "$build" && cpack >&2)
sdk=$(cmake -P "$build/packaging/windows/make-sdk.cmake" 2>&1)
# The example games, as a developer builds one from the SDK: unpacked anew, found by
# find_package through the prefix path alone.
for example in tune-echo beacon; do
  rm -rf "${build:?}/$example"
  mkdir -p "$build/$example/sdk"
  (cd "$build/$example/sdk" && cmake -E tar xf "$sdk")
  cmake -S "examples/$example" -B "$build/$example/build" -DCMAKE_BUILD_TYPE=Release \
    --toolchain "$root/cmake/mingw-w64.cmake" \
    -DCMAKE_PREFIX_PATH="$(ls -d "$build/$example"/sdk/liborvellegames-*-win64-sdk)" \
    -DCMAKE_CXX_FLAGS=-Wno-restrict >&2
  cmake --build "$build/$example/build" -j"$(nproc)" >&2
done
echo "$sdk"
ls "$build"/pivotrix-*-win64.exe
ls "$build"/pivotrix-*-win64.zip
