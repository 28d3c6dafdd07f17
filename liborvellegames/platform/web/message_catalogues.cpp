// SPDX-License-Identifier: GPL-3.0-or-later
// The player's languages are the browser's that have a catalogue, in the
// browser's order; the catalogues lie in the page's file system under /locale.
#include <emscripten.h>
#include <libintl.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <liborvellegames/platform/message_catalogues.hpp>
#include <string>

namespace liborvellegames::platform {
namespace {

constexpr const char* program_folder = "/";

// The browser's languages as gettext names them ("pt-BR" becomes "pt_BR"),
// one a line, the player's first.
// clang-format off
EM_JS(char*, browser_languages, (), {
  const languages = navigator.languages && navigator.languages.length
      ? navigator.languages : [navigator.language || "en"];
  return stringToNewUTF8(languages.map((tag) => tag.replace("-", "_")).join("\n"));
});
// clang-format on

bool has_catalogue(const std::string& language) {
  std::error_code error;
  return std::filesystem::is_directory(std::filesystem::path(program_folder) / "locale" / language,
                                       error);
}

}  // namespace

// gettext's LANGUAGE takes the list in the player's order and falls back
// through it; it counts only where the locale is not the plain C one, so
// gettext itself reads the catalogues here.
std::string choose_message_language() {
  char* const listed = browser_languages();
  const std::string languages = listed;
  std::free(listed);
  std::string chosen;
  std::size_t begin = 0;
  while (begin < languages.size()) {
    const std::size_t end = std::min(languages.find('\n', begin), languages.size());
    const std::string tag = languages.substr(begin, end - begin);
    begin = end + 1;
    // English is the texts' own language: it needs no catalogue, and what
    // comes after it is not wanted.
    const std::string base = tag.substr(0, tag.find('_'));
    if (base == "en") {
      break;
    }
    for (const std::string& language : {tag, base}) {
      if (has_catalogue(language) &&
          (":" + chosen + ":").find(":" + language + ":") == std::string::npos) {
        chosen += (chosen.empty() ? "" : ":") + language;
      }
    }
  }
  // The locale named after the first; English in the C locale's UTF-8 twin.
  setenv("LANGUAGE", chosen.c_str(), 1);
  std::setlocale(LC_MESSAGES,
                 chosen.empty() ? "C.UTF-8" : chosen.substr(0, chosen.find(':')).c_str());
  return {};
}

std::filesystem::path running_program_folder() { return program_folder; }

void bind_catalogues(const char* domain, const std::filesystem::path& directory) {
  bindtextdomain(domain, directory.c_str());
  bind_textdomain_codeset(domain, "UTF-8");
}

}  // namespace liborvellegames::platform
