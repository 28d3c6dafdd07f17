// SPDX-License-Identifier: GPL-3.0-or-later
// A gettext message catalogue (.mo) read by the library itself: where gettext
// passes the player's LANGUAGE over (the C locale; in C.UTF-8 too since glibc
// 2.41), the library looks the texts up there.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace liborvellegames::detail {

struct Catalogue {
  // Each text (a context before it, parted by EOT) to its translation; a
  // plural entry's forms parted by NUL. The header is the translation of "".
  std::unordered_map<std::string, std::string> texts;
  // The header's plural rule ("n != 1"), as C arithmetic on n.
  std::string pluralRule = "n != 1";
  unsigned long pluralForms = 2;
};

// The catalogue that `bytes` hold; nothing when they hold no whole catalogue
// (another kind of file, or one cut short).
std::optional<Catalogue> parse_catalogue(std::string_view bytes);

// The translation of `text`; nothing when the catalogue lacks it or leaves it
// empty.
std::optional<std::string_view> find_text(const Catalogue& catalogue, const std::string& text);

// Which of a plural entry's forms stands for `count`: the catalogue's rule,
// or the English rule where that cannot be read.
std::size_t plural_form(const Catalogue& catalogue, unsigned long count);

}  // namespace liborvellegames::detail
