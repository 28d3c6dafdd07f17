// SPDX-License-Identifier: GPL-3.0-or-later
// Opening and reading files by descriptor.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "system_files.hpp"

namespace liborvellegames::platform::system_files {
namespace {

FileLook look_of(const struct stat& info) {
  return {.regular = S_ISREG(info.st_mode), .size = static_cast<std::uintmax_t>(info.st_size)};
}

}  // namespace

std::error_code last_error() { return {errno, std::generic_category()}; }

// The first look keeps devices from being opened at all; the second, on the
// open file, covers a swap in between. O_NONBLOCK keeps the open of a FIFO
// put in at that moment from waiting for a writer.
std::optional<FileHandle> open_for_reading(const std::filesystem::path& path,
                                           const std::function<void(const FileLook&)>& check) {
  struct stat info = {};
  if (::stat(path.c_str(), &info) != 0) {
    return std::nullopt;
  }
  check(look_of(info));
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) {
    return std::nullopt;
  }
  try {
    if (::fstat(descriptor, &info) != 0) {
      const int error = errno;
      ::close(descriptor);
      errno = error;
      return std::nullopt;
    }
    check(look_of(info));
  } catch (...) {
    ::close(descriptor);
    throw;
  }
  return descriptor;
}

std::ptrdiff_t read_some(FileHandle file, char* into, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(static_cast<int>(file), into, size);
    if (got >= 0 || errno != EINTR) {
      return got;
    }
  }
}

bool close_file(FileHandle file) { return ::close(static_cast<int>(file)) == 0; }

}  // namespace liborvellegames::platform::system_files
