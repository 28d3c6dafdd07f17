#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command, a test program under Wine (the Windows tests' emulator), and runs it once
# more only when it failed in the one way Wine now and then ends a program before it runs,
# with many starting together: no output at all, within a few hundredths of a second. It
# says so on a line run_tests.sh prints; any other failure is the test's own and stands.
# Usage: retry_silent_start.sh COMMAND [ARGUMENT...]
set -uo pipefail
output=$(mktemp)
trap 'rm -f "$output"' EXIT
silent_limit_us=50000
# Microseconds since the epoch, whatever the locale's decimal separator.
now_us() { echo "${EPOCHREALTIME/[.,]/}"; }
for attempt in 1 2; do
  began=$(now_us)
  "$@" >"$output" 2>&1
  status=$?
  elapsed=$(($(now_us) - began))
  cat "$output"
  if ((status == 0 || attempt == 2 || elapsed > silent_limit_us)) || [[ -s "$output" ]]; then
    exit "$status"
  fi
  echo "retry_silent_start.sh: retried: ${*: -1} ended with status $status after" \
    "$((elapsed / 1000)) ms without a line of output (Wine did not start it)" >&2
done
