#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets of tests/fuzz with clang and runs each for a
# while over its committed corpus (tests/fuzz/corpus/<target>/).
# Usage: scripts/fuzz.sh [seconds per target, default 5] [target...]
# New inputs go to build/fuzz/corpus/<target>/, crashes to build/fuzz/crashes/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}
shift || true
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(fuzz_text fuzz_ini fuzz_sound_key fuzz_orca_settings)
tree=build/fuzz

# Whichever clang is installed: the release's default one, else the newest versioned one.
compiler=$(command -v clang++ ||
  find /usr/bin -maxdepth 1 -name 'clang++-[0-9]*' | sort -V | tail -n 1)
[[ -n "$compiler" ]] || { echo "fuzz.sh: no clang++ found" >&2; exit 1; }
cmake -S tests/fuzz -B "$tree" -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=None \
  >/dev/null
cmake --build "$tree" -j2 --target "${targets[@]}"

mkdir -p "$tree/crashes"
for target in "${targets[@]}"; do
  mkdir -p "$tree/corpus/$target"
  echo "== $target: ${seconds} s"
  # The first corpus directory receives new inputs; the committed one is only read.
  "$tree/$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$tree/crashes/$target-" \
    "$tree/corpus/$target" "tests/fuzz/corpus/$target"
done
