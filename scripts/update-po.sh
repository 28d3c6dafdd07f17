#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the message catalogues' templates from the sources with xgettext and carries every
# translation over to them with msgmerge (the library's in liborvellegames/po/, the game's
# in po/, the Beacon example's in examples/beacon/po/), each catalogue rewritten in
# msgmerge's form and revised no earlier than its template was made.
# Usage: scripts/update-po.sh [--check]
#   --check  change nothing: fail when a template's texts differ from what the sources say,
#            or a catalogue is not in that form, lacks a translation or holds a fuzzy one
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
    local po status=0
    for po in "$po_dir"/*.po; do
      if [[ -e "$po" ]]; then
        check_catalogue "$po" "$po_dir/$domain.pot" || status=1
      fi
    done
    return $status
  fi
  # A template that differs in nothing but the hour it was made stays as it is, so that a
  # run over unchanged sources changes no file.
  if [[ -e "$po_dir/$domain.pot" ]] &&
    diff -q <(grep -v '^"POT-Creation-Date:' "$po_dir/$domain.pot") \
      <(grep -v '^"POT-Creation-Date:' "$made") >/dev/null; then
    rm -f "$made"
  else
    mv "$made" "$po_dir/$domain.pot"
  fi
  local po
  for po in "$po_dir"/*.po; do
    if [[ -e "$po" ]]; then
      merge "$po" "$po_dir/$domain.pot" "$po.merged"
      mv "$po.merged" "$po"
    fi
  done
}

# header FIELD FILE: the value of a catalogue's header field.
header() { sed -n "s/^\"$1: \(.*\)\\\\n\"\$/\\1/p" "$2" | head -n 1; }

# merge PO POT OUT: PO carried over to POT, written to OUT as msgmerge writes a catalogue
# (msgmerge --update leaves a file whose texts did not change as it was, blank lines and
# all), its revision date raised to the template's date when it was earlier.
merge() {
  local po=$1 pot=$2 out=$3
  msgmerge --quiet -o "$out" "$po" "$pot"
  local made revised
  made=$(header POT-Creation-Date "$pot")
  revised=$(header PO-Revision-Date "$out")
  if ! date -d "$revised" >/dev/null 2>&1 ||
    (($(date -d "$revised" +%s) < $(date -d "$made" +%s))); then
    sed -i "s/^\"PO-Revision-Date: .*\\\\n\"\$/\"PO-Revision-Date: $made\\\\n\"/" "$out"
  fi
}

# check_catalogue PO POT: fails, saying why, when PO is not as merge would write it, or
# lacks a translation or holds a fuzzy one.
check_catalogue() {
  local po=$1 pot=$2 merged status=0
  merged=$(mktemp --suffix=.po)
  merge "$po" "$pot" "$merged"
  if ! diff "$po" "$merged"; then
    echo "$po is not in form: run scripts/update-po.sh" >&2
    status=1
  fi
  rm -f "$merged"
  local counts
  counts=$(LC_ALL=C msgfmt --check --statistics -o /dev/null "$po" 2>&1) || status=1
  if ! [[ "$counts" =~ ^[0-9]+\ translated\ messages?\.$ ]]; then
    echo "$po: $counts" >&2
    status=1
  fi
  return $status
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
template beacon examples/beacon/po \
  "--keyword=translatable --keyword=game_text --keyword=game_text_plural:1,2" \
  $(sources examples/beacon -name '*.[ch]pp') || status=1
exit $status
