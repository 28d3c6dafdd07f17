#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints the time (seconds since 1970) that a build of this source tree stamps its files
# with: the last commit's when the tree is a git work tree of its own and git is
# installed, otherwise the changelog's date (a release tarball, say). A tree copied
# without .git into some other repository takes its changelog's date, not that
# repository's.
# Usage: scripts/source-date.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd -P)
if command -v git >/dev/null &&
  [[ "$(git -C "$root" rev-parse --show-toplevel 2>/dev/null)" == "$root" ]]; then
  git -C "$root" log -1 --format=%ct
else
  dpkg-parsechangelog -l "$root/packaging/changelog.in" -S Timestamp
fi
