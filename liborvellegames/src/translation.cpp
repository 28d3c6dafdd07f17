// SPDX-License-Identifier: GPL-3.0-or-later
#include "translation.hpp"

#include <libintl.h>

#include <algorithm>
#include <liborvellegames/liborvellegames.hpp>
#include <liborvellegames/platform/message_catalogues.hpp>
#include <liborvellegames/platform/regular_file.hpp>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "catalogue.hpp"

namespace liborvellegames {
namespace {

namespace fs = std::filesystem;
using detail::Catalogue;
using detail::find_text;
using detail::parse_catalogue;
using detail::plural_form;

bool started = false;
std::string gameDomain;
fs::path catalogueFolder;
// The languages the player named where gettext passes them over, and the
// catalogues the library read for them itself, by domain.
std::string ownLanguages;
std::map<std::string, Catalogue> ownCatalogues;

// Larger than any catalogue of texts a game speaks.
constexpr std::size_t max_catalogue_bytes = std::size_t{16} << 20;

// Beside the program first: the Windows folder and the build tree keep the
// catalogues there. Else where an installed tree keeps them, relative to the
// program so that the tree can be moved as a whole; else the locale directory
// of the prefix the library was built for, where a game installed elsewhere
// on the system finds the library's catalogue.
fs::path find_catalogue_folder() {
  std::vector<fs::path> folders;
  if (const fs::path program = platform::running_program_folder(); !program.empty()) {
    folders = {program / "locale", program / fs::path(ORVELLE_INSTALLED_LOCALE_DIR)};
  }
  folders.emplace_back(ORVELLE_SYSTEM_LOCALE_DIR);
  std::error_code error;
  for (const fs::path& folder : folders) {
    if (fs::is_directory(folder, error)) {
      return folder.lexically_normal();
    }
  }
  return {};
}

// The names gettext tries for one language of the list, most precise first:
// "de_DE.UTF-8@euro", "de_DE@euro", "de@euro", "de_DE", "de".
std::vector<std::string> names_to_try(const std::string& language) {
  const std::size_t modifierAt = language.find('@');
  const std::string modifier = modifierAt == std::string::npos ? "" : language.substr(modifierAt);
  const std::string base = language.substr(0, modifierAt);
  const std::string withoutCodeset = base.substr(0, base.find('.'));
  const std::string alone = withoutCodeset.substr(0, withoutCodeset.find('_'));
  std::vector<std::string> names;
  for (const std::string& name :
       {base + modifier, withoutCodeset + modifier, alone + modifier, withoutCodeset, alone}) {
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) {
      names.push_back(name);
    }
  }
  return names;
}

// The catalogue of `domain` for the first of the player's languages that has
// one that can be read; nothing where English comes first or none has one.
std::optional<Catalogue> read_own_catalogue(const std::string& domain) {
  std::size_t at = 0;
  while (at <= ownLanguages.size()) {
    const std::size_t end = std::min(ownLanguages.find(':', at), ownLanguages.size());
    const std::string language = ownLanguages.substr(at, end - at);
    at = end + 1;
    if (language == "C" || language == "POSIX") {
      return std::nullopt;
    }
    for (const std::string& name :
         language.empty() ? std::vector<std::string>{} : names_to_try(language)) {
      const fs::path file = catalogueFolder / name / "LC_MESSAGES" / (domain + ".mo");
      std::error_code error;
      if (!fs::is_regular_file(file, error)) {
        continue;
      }
      try {
        if (auto catalogue = parse_catalogue(
                platform::read_regular_file(file, max_catalogue_bytes, "the catalogue"))) {
          return catalogue;
        }
      } catch (const std::runtime_error&) {
        // A catalogue that cannot be read is passed over, as gettext does.
      }
    }
  }
  return std::nullopt;
}

// Named apart from std::bind, which a std::string argument would otherwise
// find and prefer.
void bind_domain(const std::string& domain) {
  if (catalogueFolder.empty()) {
    return;
  }
  platform::bind_catalogues(domain.c_str(), catalogueFolder);
  if (!ownLanguages.empty()) {
    if (auto catalogue = read_own_catalogue(domain)) {
      ownCatalogues[domain] = std::move(*catalogue);
    }
  }
}

// The text's translation in `domain`, from gettext or from the library's own
// reading; `text` itself where there is none.
const char* look_up(const std::string& domain, const char* text) {
  if (ownLanguages.empty()) {
    return dgettext(domain.c_str(), text);
  }
  const auto catalogue = ownCatalogues.find(domain);
  if (catalogue == ownCatalogues.end()) {
    return text;
  }
  const auto found = find_text(catalogue->second, text);
  return found ? found->data() : text;
}

std::string look_up_plural(const std::string& domain, const char* singular, const char* plural,
                           unsigned long count) {
  if (ownLanguages.empty()) {
    return dngettext(domain.c_str(), singular, plural, count);
  }
  const auto catalogue = ownCatalogues.find(domain);
  const auto found =
      catalogue == ownCatalogues.end() ? std::nullopt : find_text(catalogue->second, singular);
  if (found) {
    std::string_view forms = *found;
    for (std::size_t form = plural_form(catalogue->second, count); form > 0; --form) {
      const std::size_t next = forms.find('\0');
      forms = next == std::string_view::npos ? std::string_view() : forms.substr(next + 1);
    }
    forms = forms.substr(0, forms.find('\0'));
    if (!forms.empty()) {
      return std::string(forms);
    }
  }
  return count == 1 ? singular : plural;
}

// The language its header names, for the catalogue of `domain` in use; empty
// with none. Only a plain language name is taken ("de", "pt_BR", "sr@latin"):
// the name goes into file names and a speech protocol.
std::string catalogue_language(const std::string& domain) {
  std::string header = "\n";
  header += look_up(domain, "");
  constexpr std::string_view field = "\nLanguage:";
  const std::size_t at = header.find(field);
  if (at == std::string::npos) {
    return {};
  }
  const std::size_t begin = header.find_first_not_of(' ', at + field.size());
  const std::size_t end = header.find('\n', at + 1);
  const std::string language =
      begin == std::string::npos || begin >= end ? "" : header.substr(begin, end - begin);
  const bool plain = !language.empty() && language.size() <= 32 &&
                     language.find_first_not_of(
                         "abcdefghijklmnopqrstuvwxyz"
                         "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_@") == std::string::npos;
  return plain ? language : "";
}

}  // namespace

namespace detail {

void start_translations() {
  if (std::exchange(started, true)) {
    return;
  }
  ownLanguages = platform::choose_message_language();
  catalogueFolder = find_catalogue_folder();
  bind_domain(library_domain);
  if (!gameDomain.empty()) {
    bind_domain(gameDomain);
  }
}

const char* translated(const char* text) { return look_up(library_domain, text); }

const char* translated_in_context(const char* context, const char* text) {
  // gettext keeps a context before its text, parted by an EOT character.
  const std::string key = std::string(context) + '\004' + text;
  const char* found = look_up(library_domain, key.c_str());
  return found == key.c_str() ? text : found;
}

std::string spoken_entry(const std::string& entry, bool builtIn) {
  return builtIn ? translated(entry.c_str()) : game_text(entry.c_str());
}

std::string speech_language_tag(const std::string& language) {
  std::string tag = language.substr(0, language.find('@'));
  std::replace(tag.begin(), tag.end(), '_', '-');
  return tag;
}

std::string text_language() {
  start_translations();
  std::string language = gameDomain.empty() ? "" : catalogue_language(gameDomain);
  return language.empty() ? catalogue_language(library_domain) : language;
}

}  // namespace detail

void use_game_catalogue(const std::string& domain) {
  gameDomain = domain;
  if (started) {
    bind_domain(gameDomain);
  }
}

std::string game_text(const char* text) {
  return gameDomain.empty() ? text : look_up(gameDomain, text);
}

std::string game_text_plural(const char* singular, const char* plural, unsigned long count) {
  return gameDomain.empty() ? (count == 1 ? singular : plural)
                            : look_up_plural(gameDomain, singular, plural, count);
}

std::string decimal_separator() {
  // TRANSLATORS: the mark between the whole seconds and their tenths and
  // hundredths in the time of a won play, as the language writes it ("," in
  // German: 42,5).
  return detail::translated_in_context("decimal separator", ".");
}

std::string fill_in(std::string_view pattern, const std::vector<std::string>& values) {
  std::string text;
  std::size_t next = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') {
      text += pattern[i];
      continue;
    }
    if (pattern.substr(i, 2) == "%%") {
      text += '%';
      ++i;
      continue;
    }
    // "%2$s" names its value; "%s" and "%d" take the next one.
    std::size_t at = i + 1;
    std::optional<std::size_t> named;
    if (at + 1 < pattern.size() && pattern[at] >= '1' && pattern[at] <= '9' &&
        pattern[at + 1] == '$') {
      named = static_cast<std::size_t>(pattern[at] - '1');
      at += 2;
    }
    if (at < pattern.size() && (pattern[at] == 's' || pattern[at] == 'd')) {
      const std::size_t index = named ? *named : next++;
      if (index < values.size()) {
        text += values[index];
      }
      i = at;
    } else {
      text += '%';
    }
  }
  return text;
}

}  // namespace liborvellegames
