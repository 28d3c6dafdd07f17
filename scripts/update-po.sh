#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the message catalogues' templates from the sources with xgettext and carries every
# translation over to them with msgmerge (the library's in liborvellegames/po/, the game's
# in po/).
# Usage: scripts/update-po.sh [--check]
#   --check  change nothing: fail when a template's texts differ from what the sources say
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
check=false
[[ "${1:-}" == "--check" ]] && check=true

# The texts a template holds: its contexts, texts and plural texts, sorted, without where
# they stand or what they say to translators.
texts() {
  msgcat --no-location --no-wrap --sort-output "$1" | grep -E '^(msgctxt|msgid|msgid_plural) '
}

# template DOMAIN PO_DIR KEYWORDS SOURCES...
template() {
  local domain=$1 po_dir=$2 keywords=$3
  shift 3
  local made
  made=$(mktemp --suffix=.pot)
  # shellcheck disable=SC2086  # one option per keyword
  xgettext --keyword --language=C++ --from-code=UTF-8 --add-comments=TRANSLATORS: --sort-by-file \
    --package-name="$domain" --msgid-bugs-address=games@orvelle-games.com \
    --copyright-holder="Orvelle Games" $keywords -o "$made" "$@"
  if $check; then
    if ! diff <(texts "$po_dir/$domain.pot") <(texts "$made"); then
      echo "$po_dir/$domain.pot is not current: run scripts/update-po.sh" >&2
      rm -f "$made"
      return 1
    fi
    rm -f "$made"
    return 0
  fi
  mv "$made" "$po_dir/$domain.pot"
  local po
  for po in "$po_dir"/*.po; do
    if [[ -e "$po" ]]; then
      msgmerge --quiet --update --backup=none "$po" "$po_dir/$domain.pot"
    fi
  done
}

# Sources are named relative to the root, so the templates do not change with the clone,
# and listed in the same order in a clone, a release tarball and a copy inside another
# repository.
sources() { find "$@" | LC_ALL=C sort; }
status=0
template liborvellegames liborvellegames/po \
  "--keyword=translatable --keyword=translated \
--keyword=translated_in_context:1c,2" \
  $(sources liborvellegames/src liborvellegames/platform liborvellegames/include \
    -name '*.cpp' -o -path 'liborvellegames/include/*' -name '*.hpp') || status=1
template pivotrix po \
  "--keyword=translatable --keyword=game_text --keyword=game_text_plural:1,2" \
  $(sources pivotrix -name '*.[ch]pp') || status=1
exit $status
