#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The loudness check of scripts/make-sounds.sh fails when one committed sound
# drifts: each case changes one copy of the sounds and expects the check to
# reject it with the rule it broke.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# A 1 ms click near full scale: about 1 LU louder, but far too high a peak.
click=("|sox -n -r 44100 -c 2 -p synth 0.001 square 1000 vol 0.9")

# sound|what is done to it|what the check must say
cases=(
  "error|gain 11|error is"
  "flip|gain -3|flip is"
  "music_menu|gain 3|music_menu at its play volume is"
  "error|click|error peaks at"
)

failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r sound change expected <<<"$entry"
  dir=$WORK/sounds
  rm -rf "$dir"
  cp -r "$ROOT/sounds" "$dir"
  if [[ "$change" == click ]]; then
    sox -m -v 1 "$ROOT/sounds/$sound.ogg" -v 1 "${click[@]}" "$dir/$sound.ogg"
  else
    sox "$ROOT/sounds/$sound.ogg" "$dir/$sound.ogg" $change
  fi
  if output=$("$ROOT/scripts/make-sounds.sh" --check "$dir" 2>&1); then
    echo "FAIL: $sound with $change passed the check:"$'\n'"$output"
    failures=$((failures + 1))
  elif [[ "$output" != *"$expected"* ]]; then
    echo "FAIL: $sound with $change did not report \"$expected\":"$'\n'"$output"
    failures=$((failures + 1))
  else
    echo "ok: $sound with $change: $(grep -F "$expected" <<<"$output")"
  fi
done
exit "$failures"
