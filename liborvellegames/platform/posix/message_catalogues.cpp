// SPDX-License-Identifier: GPL-3.0-or-later
// The locale's message category, as LANGUAGE, LC_ALL, LC_MESSAGES and LANG
// give it; the running program's file from /proc.
#include <libintl.h>

#include <clocale>
#include <cstdlib>
#include <liborvellegames/platform/message_catalogues.hpp>
#include <string>
#include <string_view>

namespace liborvellegames::platform {

std::string choose_message_language() {
  const char* chosen = std::setlocale(LC_MESSAGES, "");
  // The plain C locale is also what a locale the system lacks leaves; C.UTF-8,
  // always present, speaks the same English in UTF-8.
  const std::string_view name = chosen == nullptr ? "C" : chosen;
  if (name == "C" || name == "POSIX") {
    std::setlocale(LC_MESSAGES, "C.UTF-8");
  }
  // gettext passes LANGUAGE over in the C locale, and glibc 2.41 in C.UTF-8
  // too: a player who names a language there still hears it, whether or not
  // LANG names an installed locale, from catalogues the library reads itself.
  const bool plainC = name == "C" || name == "POSIX" || name.starts_with("C.");
  const char* languages = std::getenv("LANGUAGE");
  return plainC && languages != nullptr ? languages : "";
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
