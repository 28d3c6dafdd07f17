#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the web dependencies of Pivotrix (SDL2, SDL2_mixer, libogg, libvorbis and libintl from
# gettext's runtime, static, for wasm32 with Debian's emscripten) and prints their prefix.
# scripts/web.sh runs it.
#
# emscripten's own ports would be downloaded: these are built from Debian's own source
# packages into a cache outside the clone, one prefix per set of source versions and per way
# of building them (the functions below and the compiler's version), built when missing.
# The page's C library has a gettext of its own, but it reads the catalogues wrongly (it
# overruns them): gettext's own libintl is built. Needs scripts/install-deps.sh web.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Debian's emcc finds its JavaScript modules only here.
export NODE_PATH=/usr/share/nodejs

source_packages=(libsdl2 libsdl2-mixer libogg libvorbis gettext)
cache=${PIVOTRIX_CACHE_HOME:-${XDG_CACHE_HOME:-$HOME/.cache}/pivotrix}/web-deps
mkdir -p "$cache"
source_script=web-deps.sh source_purpose=scripts/web.sh
# shellcheck source=scripts/debian-sources.sh
source "$root/scripts/debian-sources.sh"

# Builds and installs one CMake project into the prefix.
build_cmake_dependency() {
  local source=$1 binary=$2
  shift 2
  echo "  $(basename "$source")" >&2
  emcmake cmake -S "$source" -B "$binary" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_INSTALL_LIBDIR=lib "$@" >>"$log" 2>&1
  cmake --build "$binary" -j"$jobs" >>"$log" 2>&1
  cmake --install "$binary" >>"$log" 2>&1
}

# libogg's and libvorbis's CMake find no 16-bit type under emscripten, and their config.sub
# knows no wasm32-unknown-emscripten: their configure scripts, told the bare CPU.
build_autotools_dependency() {
  local source=$1
  shift
  echo "  $(basename "$source")" >&2
  (cd "$source" && emconfigure ./configure --host=wasm32 --prefix="$prefix" --disable-shared \
    --enable-static "$@" && emmake make -j"$jobs" && emmake make install) >>"$log" 2>&1
}

# libintl alone, the part of gettext's runtime a program links: no programs, threads, Java,
# C# or libasprintf. Debian's patches leave the generated build files older than their
# sources, which must not be made again (no autotools here).
build_libintl() {
  local source=$1 binary=$2
  echo "  $(basename "$source") (libintl)" >&2
  local unchanged=(ACLOCAL=true AUTOCONF=true AUTOMAKE=true AUTOHEADER=true)
  mkdir -p "$binary"
  (cd "$binary" && emconfigure "$source/gettext-runtime/configure" --host=wasm32 \
    --prefix="$prefix" --disable-java --disable-csharp --disable-libasprintf --disable-shared \
    --enable-static --disable-threads --disable-dependency-tracking --disable-nls-tests \
    --with-included-gettext && emmake make -C intl -j"$jobs" "${unchanged[@]}" &&
    emmake make -C intl install "${unchanged[@]}") >>"$log" 2>&1
}

build_dependencies() {
  local scratch=$cache/build
  rm -rf "$prefix" "$scratch"
  mkdir -p "$scratch"
  # Whatever happens, no half-built prefix or scratch stays behind; the log does.
  trap 'rm -rf "$scratch"; [[ -e "$prefix/.complete" ]] || { rm -rf "$prefix";
    echo "web-deps.sh: the build failed; its log: $log" >&2; }' EXIT
  echo "Building the web dependencies into $prefix (log: $log)" >&2
  (cd "$scratch" && apt-get source -q --only-source "${source_packages[@]}") >"$log" 2>&1
  local ogg vorbis sdl mixer gettext
  gettext=$(echo "$scratch"/gettext-[0-9]*/)
  ogg=$(echo "$scratch"/libogg-*/) vorbis=$(echo "$scratch"/libvorbis-*/)
  sdl=$(echo "$scratch"/libsdl2-[0-9]*/) mixer=$(echo "$scratch"/libsdl2-mixer-*/)
  build_autotools_dependency "$ogg"
  build_autotools_dependency "$vorbis" --with-ogg="$prefix" --disable-examples --disable-oggtest
  # The page has no threads (they would need cross-origin isolation): SDL's audio runs on
  # the main thread.
  build_cmake_dependency "$sdl" "$scratch/build-sdl" -DSDL_SHARED=OFF -DSDL_STATIC=ON \
    -DSDL_TEST=OFF -DSDL_THREADS=OFF -DSDL_PTHREADS=OFF
  build_cmake_dependency "$mixer" "$scratch/build-mixer" -DBUILD_SHARED_LIBS=OFF \
    -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF \
    -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF \
    -DSDL2MIXER_WAVE=ON -DSDL2MIXER_VORBIS=VORBISFILE -DSDL2MIXER_VORBIS_VORBISFILE_SHARED=OFF
  # SDL2_mixer installs no pkg-config file under emscripten: the one it writes elsewhere.
  local mixer_version
  mixer_version=$(basename "$mixer") mixer_version=${mixer_version#libsdl2-mixer-}
  [[ -e "$prefix/lib/pkgconfig/SDL2_mixer.pc" ]] || cat >"$prefix/lib/pkgconfig/SDL2_mixer.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: SDL2_mixer
Description: mixer library for Simple DirectMedia Layer
Version: ${mixer_version%%+*}
Requires: sdl2
Requires.private: vorbisfile
Libs: -L\${libdir} -lSDL2_mixer
Cflags: -I\${includedir}/SDL2
PC
  build_libintl "$gettext" "$scratch/build-libintl"
  # The licences the site travels with.
  local licenses=$prefix/share/licenses
  install -D -m 644 "$sdl/LICENSE.txt" "$licenses/SDL2.txt"
  install -D -m 644 "$mixer/LICENSE.txt" "$licenses/SDL2_mixer.txt"
  install -D -m 644 "$ogg/COPYING" "$licenses/libogg.txt"
  install -D -m 644 "$vorbis/COPYING" "$licenses/libvorbis.txt"
  install -D -m 644 "$gettext/gettext-runtime/intl/COPYING.LIB" "$licenses/libintl.txt"
  touch "$prefix/.complete"
  rm -rf "$scratch"
  trap - EXIT
}

jobs=$(nproc)
ensure_source_entries
# A prefix per set of sources and per way of building them.
key=$( {
  echo "$versions"
  emcc --version | head -n 1
  declare -f build_cmake_dependency build_autotools_dependency build_libintl build_dependencies
} | sha256sum | cut -c1-16)
prefix=$cache/$key
log=$cache/build.log

# One build at a time: another worktree may be building the same prefix.
exec 9>"$cache/.lock"
flock 9
[[ -e "$prefix/.complete" ]] || build_dependencies
echo "$prefix"
