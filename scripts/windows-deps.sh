#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Windows dependencies of Pivotrix (SDL2, SDL2_mixer, libogg, libvorbis, libintl
# from gettext's runtime and GoogleTest, for x86_64-w64-mingw32) and prints their prefix. scripts/windows.sh runs it.
#
# Debian ships no mingw builds of them: they are built here from Debian's own source
# packages (GoogleTest from /usr/src/googletest) into a cache outside the clone, one
# prefix per set of source versions and per way of building them (the functions below
# that build them and the toolchain file), built when missing. Needs scripts/install-deps.sh windows first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

source_packages=(libsdl2 libsdl2-mixer libogg libvorbis gettext)
toolchain=$root/cmake/mingw-w64.cmake
cache=${PIVOTRIX_CACHE_HOME:-${XDG_CACHE_HOME:-$HOME/.cache}/pivotrix}/windows-deps
mkdir -p "$cache"

source_script=windows-deps.sh source_purpose=scripts/windows.sh
# shellcheck source=scripts/debian-sources.sh
source "$root/scripts/debian-sources.sh"

# Builds and installs one CMake project into the prefix, stripped.
build_dependency() {
  local source=$1 binary=$2
  shift 2
  echo "  $(basename "$source")" >&2
  cmake -S "$source" -B "$binary" -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_INSTALL_LIBDIR=lib "$@" >>"$log"
  cmake --build "$binary" -j"$(nproc)" >>"$log"
  cmake --install "$binary" --strip >>"$log"
}

# Builds and installs libintl alone, the part of gettext's runtime a program links: no
# programs, no Java, C# or libasprintf. Debian's patches leave the generated build files
# older than their sources, which must not be made again (no autotools here).
build_libintl() {
  local source=$1 binary=$2
  echo "  $(basename "$source") (libintl)" >&2
  local unchanged=(ACLOCAL=true AUTOCONF=true AUTOMAKE=true AUTOHEADER=true)
  mkdir -p "$binary"
  (cd "$binary" && "$source/gettext-runtime/configure" --host=x86_64-w64-mingw32 \
    CC=x86_64-w64-mingw32-gcc-posix --prefix="$prefix" --disable-java --disable-csharp \
    --disable-libasprintf --enable-shared --disable-static --enable-threads=windows \
    --disable-dependency-tracking >>"$log")
  make -C "$binary/intl" -j"$(nproc)" "${unchanged[@]}" >>"$log"
  make -C "$binary/intl" install-strip "${unchanged[@]}" >>"$log"
}

build_dependencies() {
  # The same scratch path every time, so a compiler cache recognises a rebuild; not local,
  # as the trap below reads it once the function is left.
  scratch=$cache/build
  rm -rf "$prefix" "$scratch"
  mkdir -p "$scratch"
  # Whatever happens, no half-built prefix or scratch stays behind; the log does.
  trap 'rm -rf "$scratch"; [[ -e "$prefix/.complete" ]] || { rm -rf "$prefix";
    echo "windows-deps.sh: the build failed; its log: $log" >&2; }' EXIT
  echo "Building the Windows dependencies into $prefix (log: $log)" >&2
  (cd "$scratch" && apt-get source -q --only-source "${source_packages[@]}") >"$log" 2>&1
  export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH=
  local ogg vorbis sdl mixer
  ogg=$(echo "$scratch"/libogg-*/) vorbis=$(echo "$scratch"/libvorbis-*/)
  sdl=$(echo "$scratch"/libsdl2-[0-9]*/) mixer=$(echo "$scratch"/libsdl2-mixer-*/)
  local gettext
  gettext=$(echo "$scratch"/gettext-[0-9]*/)
  # Their module definitions name a DLL that GNU ld rejects (Vorbis) or that CMake does
  # not build (libogg asks for ogg.dll): the DLL's own name is the right one.
  sed -i '/^LIBRARY/d' "$ogg"/win32/*.def "$vorbis"/win32/*.def
  build_dependency "$ogg" "$scratch/build-ogg" -DBUILD_SHARED_LIBS=ON -DINSTALL_DOCS=OFF
  build_dependency "$vorbis" "$scratch/build-vorbis" -DBUILD_SHARED_LIBS=ON
  # Only what the game uses of SDL: no input devices beside keys, no rendering.
  build_dependency "$sdl" "$scratch/build-sdl" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF \
    -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF \
    -DSDL_RENDER=OFF -DSDL_OPENGL=OFF -DSDL_OPENGLES=OFF -DSDL_VULKAN=OFF
  # The game plays Ogg Vorbis alone: no other format (SDL_mixer 2.8 adds WavPack and game
  # music, on by default).
  build_dependency "$mixer" "$scratch/build-mixer" -DSDL2MIXER_VENDORED=OFF \
    -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF \
    -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_WAVPACK=OFF \
    -DSDL2MIXER_GME=OFF \
    -DSDL2MIXER_VORBIS=VORBISFILE -DSDL2MIXER_VORBIS_VORBISFILE_SHARED=OFF
  build_libintl "$gettext" "$scratch/build-libintl"
  build_dependency /usr/src/googletest "$scratch/build-googletest" -DBUILD_GMOCK=OFF
  # The threads runtime that mingw's libstdc++ needs, beside the other DLLs.
  install -m 644 /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll "$prefix/bin/"
  # The licences a copy of the DLLs travels with.
  local licenses=$prefix/share/licenses
  install -D -m 644 "$sdl/LICENSE.txt" "$licenses/SDL2.txt"
  install -D -m 644 "$mixer/LICENSE.txt" "$licenses/SDL2_mixer.txt"
  install -D -m 644 "$ogg/COPYING" "$licenses/libogg.txt"
  install -D -m 644 "$vorbis/COPYING" "$licenses/libvorbis.txt"
  install -D -m 644 "$gettext/gettext-runtime/intl/COPYING.LIB" "$licenses/libintl.txt"
  install -D -m 644 /usr/share/doc/mingw-w64-common/copyright "$licenses/winpthreads.txt"
  touch "$prefix/.complete"
  rm -rf "$scratch"
  trap - EXIT
}

ensure_source_entries
# A prefix per set of sources and per way of building them.
key=$( {
  echo "$versions"
  dpkg-query -W -f='googletest ${Version}\n' googletest
  declare -f build_dependency build_libintl build_dependencies
  cat "$toolchain"
} | sha256sum | cut -c1-16)
prefix=$cache/$key
log=$cache/build.log

# One build at a time: another worktree may be building the same prefix.
exec 9>"$cache/.lock"
flock 9
[[ -e "$prefix/.complete" ]] || build_dependencies
echo "$prefix"
