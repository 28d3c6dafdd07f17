// SPDX-License-Identifier: GPL-3.0-or-later
// The locale's message category, as LANGUAGE, LC_ALL, LC_MESSAGES and LANG
// give it; the running program's file from /proc.
#include <libintl.h>

#include <clocale>
#include <liborvellegames/platform/message_catalogues.hpp>
#include <string_view>

namespace liborvellegames::platform {

void choose_message_language() {
  const char* chosen = std::setlocale(LC_MESSAGES, "");
  // gettext passes LANGUAGE over in the plain C locale, which is also what a
  // locale the system lacks leaves. C.UTF-8, always present, speaks the same
  // English and lets LANGUAGE count: a player who names a language there
  // hears it whether or not LANG names an installed locale.
  const std::string_view name = chosen == nullptr ? "C" : chosen;
  if (name == "C" || name == "POSIX") {
    std::setlocale(LC_MESSAGES, "C.UTF-8");
  }
}

// Linux names the running program in /proc; elsewhere the catalogues are
// looked for in the system's folder alone.
std::filesystem::path running_program_folder() {
#ifdef __linux__
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : program.parent_path();
#else
  return {};
#endif
}

void bind_catalogues(const char* domain, const std::filesystem::path& directory) {
  bindtextdomain(domain, directory.c_str());
  bind_textdomain_codeset(domain, "UTF-8");
}

}  // namespace liborvellegames::platform
