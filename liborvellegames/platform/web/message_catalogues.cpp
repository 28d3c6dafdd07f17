// SPDX-License-Identifier: GPL-3.0-or-later
// The player's language is the first of the browser's languages that has a
// catalogue; the catalogues lie in the page's file system under /locale.
#include <emscripten.h>
#include <libintl.h>

#include <clocale>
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

void choose_message_language() {
  char* const listed = browser_languages();
  const std::string languages = listed;
  std::free(listed);
  std::size_t begin = 0;
  while (begin < languages.size()) {
    const std::size_t end = std::min(languages.find('\n', begin), languages.size());
    const std::string tag = languages.substr(begin, end - begin);
    begin = end + 1;
    // English is the texts' own language: it needs no catalogue.
    const std::string base = tag.substr(0, tag.find('_'));
    if (base == "en") {
      break;
    }
    for (const std::string& language : {tag, base}) {
      if (has_catalogue(language)) {
        std::setlocale(LC_MESSAGES, language.c_str());
        return;
      }
    }
  }
  std::setlocale(LC_MESSAGES, "C.UTF-8");
}

std::filesystem::path running_program_folder() { return program_folder; }

void bind_catalogues(const char* domain, const std::filesystem::path& directory) {
  bindtextdomain(domain, directory.c_str());
  bind_textdomain_codeset(domain, "UTF-8");
}

}  // namespace liborvellegames::platform
