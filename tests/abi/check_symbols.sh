#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Compares the names a shared library exports (demangled, with their symbol versions)
# with a committed list, and prints the difference. A change of the library's face is
# a change of that list: with --update the list is rewritten from the library.
# Usage: tests/abi/check_symbols.sh LIBRARY LIST [--update]
set -euo pipefail
library=$1
list=$2
exported() {
  nm -D --defined-only --demangle "$library" | awk '{ $1 = ""; sub(/^ /, ""); print }' |
    LC_ALL=C sort
}
if [[ "${3:-}" == --update ]]; then
  { grep '^#' "$list" || true; exported; } >"$list.new"
  mv "$list.new" "$list"
  exit 0
fi
if ! diff -u --label committed --label exported <(grep -v '^#' "$list") <(exported); then
  echo "The exported names differ from $list (lines with - are gone, + are new)." >&2
  echo "A deliberate change: run $0 $library $list --update, and raise the SONAME" \
    "when a name is gone or changed." >&2
  exit 1
fi
