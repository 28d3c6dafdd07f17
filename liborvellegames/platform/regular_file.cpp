// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a regular file within a bound, over the calls of the system's room.
#include <liborvellegames/platform/file_names.hpp>
#include <liborvellegames/platform/regular_file.hpp>
#include <stdexcept>
#include <system_error>

#include "system_files.hpp"

namespace liborvellegames::platform {
namespace {

namespace fs = std::filesystem;
using system_files::FileHandle;

struct ClosesFile {
  FileHandle file;
  ~ClosesFile() { system_files::close_file(file); }
};

}  // namespace

std::string read_regular_file(const fs::path& path, std::size_t maxBytes, std::string_view what) {
  const std::string failure = "cannot read " + std::string(what) + " " + utf8_of(path);
  const auto refused = [&failure](const std::string& why) {
    return std::runtime_error(failure + ": " + why);
  };
  const auto opened = system_files::open_for_reading(path, [&](const system_files::FileLook& look) {
    if (!look.regular) {
      throw refused("not a regular file");
    }
    if (look.size > maxBytes) {
      throw refused("larger than " + std::to_string(maxBytes) + " bytes");
    }
  });
  if (!opened) {
    throw std::system_error(system_files::last_error(), failure);
  }
  const ClosesFile closes{*opened};
  std::string bytes;
  char block[65536];
  for (;;) {
    const std::ptrdiff_t got = system_files::read_some(*opened, block, sizeof block);
    if (got == 0) {
      return bytes;
    }
    if (got < 0) {
      throw std::system_error(system_files::last_error(), failure);
    }
    // The file may grow after the look at its size.
    if (bytes.size() + static_cast<std::size_t>(got) > maxBytes) {
      throw refused("grew past " + std::to_string(maxBytes) + " bytes");
    }
    bytes.append(block, static_cast<std::size_t>(got));
  }
}

}  // namespace liborvellegames::platform
