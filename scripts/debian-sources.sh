# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts that build Pivotrix's dependencies from Debian's own source packages
# (windows-deps.sh, web-deps.sh). Before sourcing, they set source_packages (the source
# packages), cache (a folder of theirs), source_script (their name, for messages) and
# source_purpose (what the deb-src entry is for); ensure_source_entries then sets versions
# to the .dsc names apt-get source fetches, adding a deb-src entry first where apt has none.

# The .dsc names (package_version.dsc) of the source packages, as `apt-get source` would
# fetch them; fails while apt knows no deb-src entry for one of them.
source_versions() {
  local versions
  versions=$(apt-get source --print-uris --only-source "${source_packages[@]}" 2>/dev/null |
    awk '$2 ~ /\.dsc$/ { print $2 }') || return 1
  [[ $(wc -l <<<"$versions") -eq ${#source_packages[@]} ]] || return 1
  echo "$versions"
}

# deb-src lines for the archives this machine installs the binary packages from, taken
# from its own apt sources (one-line and deb822 forms), so no archive is named here.
derive_source_entries() {
  local served
  served=$(apt-cache policy libsdl2-dev libsdl2-mixer-dev libogg-dev libvorbis-dev |
    awk '$1 ~ /^[0-9]+$/ && $2 ~ /:\/\// { sub(/\/$/, "", $2); print $2 }' | sort -u)
  {
    local file
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [[ -e "$file" ]] || continue
      awk '$1 == "deb" { $1 = "deb-src"; print }' "$file"
    done
    for file in /etc/apt/sources.list.d/*.sources; do
      [[ -e "$file" ]] || continue
      awk 'BEGIN { RS = "" } {
        types = uris = suites = components = signed = ""; enabled = 1
        n = split($0, lines, "\n")
        for (i = 1; i <= n; i++) {
          line = lines[i]
          if (line ~ /^#/) continue
          field = tolower(line); sub(/:.*/, "", field)
          value = line; sub(/^[^:]*:[ \t]*/, "", value)
          if (field == "types") types = value
          else if (field == "uris") uris = value
          else if (field == "suites") suites = value
          else if (field == "components") components = value
          else if (field == "signed-by" && value != "") signed = value
          else if (field == "enabled" && tolower(value) == "no") enabled = 0
        }
        if (!enabled || (" " types " ") !~ / deb /) next
        options = signed == "" ? "" : "[signed-by=" signed "] "
        uriCount = split(uris, uriList, " "); suiteCount = split(suites, suiteList, " ")
        for (u = 1; u <= uriCount; u++) for (s = 1; s <= suiteCount; s++)
          print "deb-src " options uriList[u] " " suiteList[s] " " components
      }' "$file"
    done
  } | while read -r line; do
    local uri
    uri=$(awk '{ for (i = 2; i <= NF; i++) if ($i ~ /:\/\//) { sub(/\/$/, "", $i); print $i; exit } }' \
      <<<"$line")
    if grep -qxF "$uri" <<<"$served"; then echo "$line"; fi
  done
}

# apt-get source needs a deb-src entry: one in a file of its own, added by root. The
# scripts may run side by side (the tests build both): one adds it and updates apt's lists
# while the others wait, then find it.
ensure_source_entries() {
  versions=$(source_versions) && return 0
  exec 8>"$(dirname "$cache")/.deb-src.lock"
  flock 8
  if versions=$(source_versions); then
    flock -u 8
    return 0
  fi
  local entries=/etc/apt/sources.list.d/pivotrix-deb-src.list proposed=$cache/pivotrix-deb-src.list
  {
    echo "# Debian source packages, for building Pivotrix's dependencies ($source_purpose)."
    derive_source_entries
  } >"$proposed"
  if ! grep -q '^deb-src' "$proposed"; then
    echo "$source_script: no apt source of this machine serves libsdl2-dev; add a deb-src entry for it." >&2
    exit 1
  fi
  if [[ $(id -u) -ne 0 ]]; then
    cat >&2 <<EOF
$source_script: apt-get source needs a deb-src entry, which only root can add. As root, run:
  install -m 644 '$proposed' $entries && apt-get update
then run this script again.
EOF
    exit 1
  fi
  install -m 644 "$proposed" "$entries"
  apt-get update -qq
  versions=$(source_versions) || {
    echo "$source_script: apt-get source still finds no sources for ${source_packages[*]}." >&2
    exit 1
  }
  flock -u 8
}
