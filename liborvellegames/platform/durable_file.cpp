// SPDX-License-Identifier: GPL-3.0-or-later
// Durable writes over the calls of the system's room: a temporary beside the
// file, flushed to the disk, then moved over the old one, then the move put
// on the disk.
#include <liborvellegames/platform/durable_file.hpp>
#include <liborvellegames/platform/file_names.hpp>
#include <system_error>

#include "system_files.hpp"

namespace liborvellegames::platform {
namespace {

namespace fs = std::filesystem;
using system_files::FileHandle;

bool write_all(FileHandle file, std::string_view bytes) {
  while (!bytes.empty()) {
    const std::ptrdiff_t written = system_files::write_some(file, bytes);
    if (written < 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

std::error_code replace_file_durably(const std::string& path, std::string_view content,
                                     std::string_view what) {
  const std::string named = std::string(what) + " " + path;
  const fs::path target = path_from_utf8(path);
  const auto temporary = system_files::create_temporary_beside(target);
  if (!temporary) {
    throw std::system_error(system_files::last_error(),
                            "cannot create a temporary file beside " + named);
  }
  // The first failure is the one told.
  const bool written = system_files::take_permissions_of(target, temporary->file) &&
                       write_all(temporary->file, content) &&
                       system_files::flush_file(temporary->file);
  std::error_code error = written ? std::error_code{} : system_files::last_error();
  if (!system_files::close_file(temporary->file) && !error) {
    error = system_files::last_error();
  }
  if (!error && !system_files::move_over(temporary->path, target)) {
    error = system_files::last_error();
  }
  if (error) {
    std::error_code ignored;
    fs::remove(temporary->path, ignored);
    throw std::system_error(error, "cannot write " + named);
  }
  return system_files::flush_directory(target.parent_path()) ? std::error_code{}
                                                             : system_files::last_error();
}

}  // namespace liborvellegames::platform
