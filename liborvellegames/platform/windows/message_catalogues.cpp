// SPDX-License-Identifier: GPL-3.0-or-later
// The user's interface languages, as Windows keeps them, handed to libintl,
// which reads the player's languages from LANGUAGE as on other systems.
#include <windows.h>
// Windows' own headers first: libintl's names its setlocale over the C
// library's.
#include <libintl.h>

#include <clocale>
#include <cstdlib>
#include <liborvellegames/platform/message_catalogues.hpp>
#include <string>

#include "dynamic_library.hpp"
#include "wide_text.hpp"

namespace liborvellegames::platform {
namespace {

// "de-DE", "en-US" as libintl names them: "de_DE:en_US". Empty when Windows
// does not say.
std::string user_interface_languages() {
  ULONG count = 0;
  ULONG size = 0;
  if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) || size == 0) {
    return {};
  }
  std::wstring names(size, L'\0');
  if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, names.data(), &size)) {
    return {};
  }
  std::string list;
  // The names follow each other, each ended by a NUL, the list by another.
  for (std::size_t at = 0; at < names.size() && names[at] != L'\0';) {
    const std::size_t end = names.find(L'\0', at);
    std::string name = utf8_of_wide(names.substr(at, end - at));
    for (char& c : name) {
      c = c == '-' ? '_' : c;
    }
    list += (list.empty() ? "" : ":") + name;
    at = end + 1;
  }
  return list;
}

}  // namespace

std::string choose_message_language() {
  // A LANGUAGE the player set stays first, as elsewhere.
  const char* chosen = std::getenv("LANGUAGE");
  if (chosen == nullptr || *chosen == '\0') {
    const std::string languages = user_interface_languages();
    if (!languages.empty()) {
      _putenv_s("LANGUAGE", languages.c_str());
    }
  }
  setlocale(LC_MESSAGES, "");
  // On Windows libintl reads LANGUAGE in every locale.
  return {};
}

std::filesystem::path running_program_folder() { return program_folder(); }

void bind_catalogues(const char* domain, const std::filesystem::path& directory) {
  wbindtextdomain(domain, directory.c_str());
  bind_textdomain_codeset(domain, "UTF-8");
}

}  // namespace liborvellegames::platform
