#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints the time (seconds since 1970) that a build of this source tree stamps its files
# with: the last commit's when the tree is a git work tree of its own and git is
# installed, otherwise the date of the changelog's latest entry (a release tarball, say).
# A tree copied without .git into some other repository takes its changelog's date, not
# that repository's.
# Usage: scripts/source-date.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd -P)
if command -v git >/dev/null &&
  [[ "$(git -C "$root" rev-parse --show-toplevel 2>/dev/null)" == "$root" ]]; then
  git -C "$root" log -1 --format=%ct
  exit 0
fi
# The changelog is a template whose maintainer the build fills in, which
# dpkg-parsechangelog rejects: the date is read from the first entry's trailer line,
# " -- MAINTAINER  DATE", the date after the last two spaces.
changelog=$root/packaging/changelog.in
released=$(sed -n 's/^ -- .*  \(.*\)$/\1/p' "$changelog" | head -1)
[[ -n "$released" ]] || { echo "$0: no dated entry in $changelog" >&2; exit 1; }
date -d "$released" +%s
