#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Extracts the brltty package's files into DIR/root for the braille tests, which run brltty
# from there on its Virtual driver: nothing is installed, so no brltty service starts at boot.
# Usage: scripts/brltty-for-tests.sh DIR   (quick when DIR already holds them)
set -euo pipefail

dir=${1:?usage: $0 DIR}
[[ -x "$dir/root/bin/brltty" ]] && exit 0

mkdir -p "$dir"
work=$(mktemp -d "$dir/download.XXXXXX")
trap 'rm -rf "$work"' EXIT
# apt-get download works as any user; as root it warns that _apt cannot write here.
(cd "$work" && apt-get download -q brltty 2>&1 | grep -v '^W: Download is performed unsandboxed' || true)
deb=$(find "$work" -maxdepth 1 -name 'brltty_*.deb' -print -quit)
[[ -n "$deb" ]] || { echo "$0: apt-get download brltty fetched nothing" >&2; exit 1; }
rm -rf "$dir/root"
dpkg-deb -x "$deb" "$work/root"
# Newer releases put the package's programs and drivers under usr/ alone (merged /usr): the
# tests find them under bin/ and lib/ all the same, as on such a system.
for d in bin lib; do
  [[ -e "$work/root/$d" || ! -d "$work/root/usr/$d" ]] || ln -s "usr/$d" "$work/root/$d"
done
mv "$work/root" "$dir/root"
[[ -x "$dir/root/bin/brltty" ]] || { echo "$0: $deb holds no bin/brltty" >&2; exit 1; }
missing=$(ldd "$dir/root/bin/brltty" | grep 'not found' || true)
if [[ -n "$missing" ]]; then
  echo "$0: brltty needs libraries that are not installed (scripts/install-deps.sh test):" >&2
  echo "$missing" >&2
  exit 1
fi
