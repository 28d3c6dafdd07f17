#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Validates AppStream data as strictly as appstreamcli can, offline.
# The data names its maker with AppStream 1.0's developer tag (Debian 13), which replaced
# developer_name; AppStream 0.16 (Debian 12) does not know the tag yet and reads past it,
# so there its unknown-tag hint alone is only shown, not failed.
# Usage: packaging/validate-metainfo.sh FILE
set -euo pipefail
version=$(appstreamcli --version | sed -n 's/^AppStream version: *//p')
older=()
if [[ "$(printf '%s\n' "$version" 1.0 | sort -V | head -1)" != 1.0 ]]; then
  older=(--override=unknown-tag=pedantic)
fi
exec appstreamcli validate --no-net --strict --pedantic "${older[@]}" "$1"
