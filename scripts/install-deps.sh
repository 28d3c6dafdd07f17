#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian/Ubuntu packages that Pivotrix needs and are missing.
# Usage: scripts/install-deps.sh play|test|package|sounds|windows|web
set -euo pipefail

build_packages=(g++ cmake make pkg-config gettext libsdl2-dev libsdl2-mixer-dev libvorbis-dev
  libspeechd-dev libespeak-ng-dev libpcaudio-dev libbrlapi-dev)
# A speech service and the system voice, so the game can talk.
play_packages=(speech-dispatcher speech-dispatcher-espeak-ng espeak-ng)
# What scripts/package.sh needs beside the build: dpkg-shlibdeps, and Doxygen for the
# library's reference.
package_packages=(dpkg-dev doxygen)
# What scripts/make-sounds.sh needs: SoX, the Vorbis encoder and the loudness meter.
sounds_packages=(sox vorbis-tools loudgain)
# What scripts/windows.sh needs beside the build: mingw-w64 with posix threads, Wine to run
# the tests, NSIS and zip for the packages, dpkg-dev to unpack Debian's source packages,
# and xdotool, which types the end-to-end test's keys into the game under Wine.
windows_packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine wine64 nsis zip
  xdotool dpkg-dev googletest)
# What scripts/web.sh needs beside the build: Debian's emscripten, zip for the site's zip,
# dpkg-dev to unpack Debian's source packages; its tests drive Chromium over the DevTools
# protocol with python3-websocket, and Orca reads the page on a session bus of the tests' own.
web_packages=(emscripten zip dpkg-dev)
web_test_packages=(chromium python3-websocket orca at-spi2-core dbus-daemon)
# The tests build the Windows and the web versions too, side by side: what they install is
# installed here, before, as two apt runs at once collide on apt's locks.
# GoogleTest, the real pieces the end-to-end tests run the game against (the test kit talks
# X11 through python3-xlib), the checkers of the package (which the tests build), its
# desktop entry, AppStream data (validated and composed into a catalogue) and manual page,
# clang-format and clang-tidy, which keep the code's form and names,
# the release's own clang with libFuzzer for the fuzz targets (clang-14 on Debian 12, a
# newer one on later releases), valgrind, and SoX with the loudness meter that measure the
# committed sounds. AppStream's compose reads the SVG icon through gdk-pixbuf's SVG loader.
test_packages=(googletest libgtest-dev libbenchmark-dev python3 python3-xlib xvfb xclip
  util-linux passwd clang-format clang-tidy desktop-file-utils appstream appstream-compose
  librsvg2-common groff-base man-db lintian clang libclang-rt-dev valgrind sox loudgain
  "${package_packages[@]}" "${windows_packages[@]}" "${web_packages[@]}"
  "${web_test_packages[@]}")

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
lists_updated=false
update_package_lists() {
  $lists_updated || "${sudo[@]}" apt-get update -qq
  lists_updated=true
}

# The braille tests run brltty from its package's files extracted into the build tree
# (scripts/brltty-for-tests.sh) rather than installed as a service: they need the
# libraries among the package's own dependencies (Debian names library packages lib*;
# the services it depends on are not run), read from the version apt would fetch, so a
# newer brltty's needs follow. The first of each set of alternatives is taken.
brltty_libraries() {
  apt-cache show --no-all-versions brltty | sed -n 's/^Depends: //p' | tr ',' '\n' |
    sed 's/|.*//; s/(.*)//; s/:any//; s/[[:space:]]//g' | grep '^lib'
}

case "${1:-}" in
  play) wanted=("${build_packages[@]}" "${play_packages[@]}") ;;
  test)
    # A fresh root has no package lists yet.
    apt-cache show brltty >/dev/null 2>&1 || update_package_lists
    libraries=$(brltty_libraries)
    mapfile -t brltty_packages <<<"$libraries"
    wanted=("${build_packages[@]}" "${play_packages[@]}" "${test_packages[@]}"
      "${brltty_packages[@]}")
    ;;
  package) wanted=("${build_packages[@]}" "${package_packages[@]}") ;;
  sounds) wanted=("${sounds_packages[@]}") ;;
  windows) wanted=("${build_packages[@]}" "${windows_packages[@]}") ;;
  web) wanted=(cmake make pkg-config gettext "${web_packages[@]}") ;;
  *) echo "usage: $0 play|test|package|sounds|windows|web" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
update_package_lists
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
