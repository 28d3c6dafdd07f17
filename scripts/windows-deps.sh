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

# The .dsc names (package_version.dsc) of the source packages, as `apt-get source` would
# fetch them; fails while apt knows no deb-src entry for one of them.
source_versions() {
  local versions
  versions=$(apt-get source --print-uris --only-source "${source_packages[@]}" 2>/dev/null |
    awk '$2 ~ /\.dsc$/ { print $2 }') || return 1
  [[ $(wc -l <<<"$versions") -eq ${#source_packages[@]} ]] || return 1
  echo "$versions"
}

# deb-src lines for the archives this machine installs the binary packages from, taken
# from its own apt sources (one-line and deb822 forms), so no archive is named here.
derive_source_entries() {
  local served
  served=$(apt-cache policy libsdl2-dev libsdl2-mixer-dev libogg-dev libvorbis-dev |
    awk '$1 ~ /^[0-9]+$/ && $2 ~ /:\/\// { sub(/\/$/, "", $2); print $2 }' | sort -u)
  {
    local file
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [[ -e "$file" ]] || continue
      awk '$1 == "deb" { $1 = "deb-src"; print }' "$file"
    done
    for file in /etc/apt/sources.list.d/*.sources; do
      [[ -e "$file" ]] || continue
      awk 'BEGIN { RS = "" } {
        types = uris = suites = components = signed = ""; enabled = 1
        n = split($0, lines, "\n")
        for (i = 1; i <= n; i++) {
          line = lines[i]
          if (line ~ /^#/) continue
          field = tolower(line); sub(/:.*/, "", field)
          value = line; sub(/^[^:]*:[ \t]*/, "", value)
          if (field == "types") types = value
          else if (field == "uris") uris = value
          else if (field == "suites") suites = value
          else if (field == "components") components = value
          else if (field == "signed-by" && value != "") signed = value
          else if (field == "enabled" && tolower(value) == "no") enabled = 0
        }
        if (!enabled || (" " types " ") !~ / deb /) next
        options = signed == "" ? "" : "[signed-by=" signed "] "
        uriCount = split(uris, uriList, " "); suiteCount = split(suites, suiteList, " ")
        for (u = 1; u <= uriCount; u++) for (s = 1; s <= suiteCount; s++)
          print "deb-src " options uriList[u] " " suiteList[s] " " components
      }' "$file"
    done
  } | while read -r line; do
    local uri
    uri=$(awk '{ for (i = 2; i <= NF; i++) if ($i ~ /:\/\//) { sub(/\/$/, "", $i); print $i; exit } }' \
      <<<"$line")
    if grep -qxF "$uri" <<<"$served"; then echo "$line"; fi
  done
}

# apt-get source needs a deb-src entry: one in a file of its own, added by root.
ensure_source_entries() {
  versions=$(source_versions) && return 0
  local entries=/etc/apt/sources.list.d/pivotrix-deb-src.list proposed=$cache/pivotrix-deb-src.list
  {
    echo "# Debian source packages, for building Pivotrix's Windows dependencies (scripts/windows.sh)."
    derive_source_entries
  } >"$proposed"
  if ! grep -q '^deb-src' "$proposed"; then
    echo "windows-deps.sh: no apt source of this machine serves libsdl2-dev; add a deb-src entry for it." >&2
    exit 1
  fi
  if [[ $(id -u) -ne 0 ]]; then
    cat >&2 <<EOF
windows-deps.sh: apt-get source needs a deb-src entry, which only root can add. As root, run:
  install -m 644 '$proposed' $entries && apt-get update
then run this script again.
EOF
    exit 1
  fi
  install -m 644 "$proposed" "$entries"
  apt-get update -qq
  versions=$(source_versions) || {
    echo "windows-deps.sh: apt-get source still finds no sources for ${source_packages[*]}." >&2
    exit 1
  }
}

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
