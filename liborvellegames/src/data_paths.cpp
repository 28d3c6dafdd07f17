// SPDX-License-Identifier: GPL-3.0-or-later
#include "data_paths.hpp"

#include <liborvellegames/platform/file_names.hpp>
#include <liborvellegames/platform/message_catalogues.hpp>
#include <system_error>

#include "library_state.hpp"

namespace liborvellegames::detail {

namespace fs = std::filesystem;

void find_data_folder() {
  std::error_code error;
  const fs::path sounds = platform::path_from_utf8(sounds_directory);
  fs::path folder;
  if (!fs::is_directory(sounds, error)) {
    if (const fs::path program = platform::running_program_folder();
        !program.empty() && fs::is_directory(program / sounds, error)) {
      folder = program;
    }
  }
  library_state().dataFolder = folder;
}

fs::path data_path(std::string_view relative) {
  return library_state().dataFolder / platform::path_from_utf8(relative);
}

}  // namespace liborvellegames::detail
