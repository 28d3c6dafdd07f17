#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages that Pivotrix needs and are missing.
# Usage: scripts/install-deps.sh play|test
set -euo pipefail

build_packages=(g++ cmake make pkg-config libsdl2-dev libsdl2-mixer-dev libvorbis-dev
  libspeechd-dev libespeak-ng-dev)
# A speech service and the system voice, so the game can talk.
play_packages=(speech-dispatcher speech-dispatcher-espeak-ng espeak-ng)
# GoogleTest, and the real pieces the end-to-end tests run the game against.
test_packages=(googletest libgtest-dev libbenchmark-dev python3 xvfb x11-utils xdotool xclip
  util-linux clang-format)

case "${1:-}" in
  play) wanted=("${build_packages[@]}" "${play_packages[@]}") ;;
  test) wanted=("${build_packages[@]}" "${play_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 play|test" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
