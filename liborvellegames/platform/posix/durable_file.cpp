// SPDX-License-Identifier: GPL-3.0-or-later
// Durable writes: fsync, then rename, then fsync the directory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "system_files.hpp"

namespace liborvellegames::platform::system_files {

// mkostemp makes a name of its own and a file only the user may read.
std::optional<Temporary> create_temporary_beside(const std::filesystem::path& target) {
  std::string name = target.string() + ".new-XXXXXX";
  const int descriptor = ::mkostemp(name.data(), O_CLOEXEC);
  if (descriptor < 0) {
    return std::nullopt;
  }
  return Temporary{.file = descriptor, .path = name};
}

bool take_permissions_of(const std::filesystem::path& old, FileHandle file) {
  struct stat info = {};
  return ::stat(old.c_str(), &info) != 0 ||
         ::fchmod(static_cast<int>(file), info.st_mode & 07777) == 0;
}

std::ptrdiff_t write_some(FileHandle file, std::string_view bytes) {
  for (;;) {
    const ssize_t written = ::write(static_cast<int>(file), bytes.data(), bytes.size());
    if (written >= 0 || errno != EINTR) {
      return written;
    }
  }
}

bool flush_file(FileHandle file) { return ::fsync(static_cast<int>(file)) == 0; }

bool move_over(const std::filesystem::path& from, const std::filesystem::path& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

// Some file systems cannot flush a directory and say so with EINVAL; there the
// rename is as durable as it gets.
bool flush_directory(const std::filesystem::path& directory) {
  const int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) {
    return false;
  }
  const bool flushed = ::fsync(descriptor) == 0 || errno == EINVAL;
  const int error = errno;
  ::close(descriptor);
  errno = error;
  return flushed;
}

}  // namespace liborvellegames::platform::system_files
