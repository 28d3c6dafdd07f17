// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <liborvellegames/platform/regular_file.hpp>
#include <stdexcept>
#include <system_error>

namespace liborvellegames::platform {
namespace {

namespace fs = std::filesystem;

std::runtime_error read_failure(const fs::path& path, const std::string& why) {
  return std::runtime_error("cannot read " + path.string() + ": " + why);
}

std::system_error system_failure(const fs::path& path) {
  return {errno, std::generic_category(), "cannot read " + path.string()};
}

void require_regular_file(const struct stat& info, const fs::path& path, std::size_t maxBytes) {
  if (!S_ISREG(info.st_mode)) {
    throw read_failure(path, "not a regular file");
  }
  if (static_cast<std::uintmax_t>(info.st_size) > maxBytes) {
    throw read_failure(path, "larger than " + std::to_string(maxBytes) + " bytes");
  }
}

// The bytes of `descriptor`'s file, at most `maxBytes` of them.
std::string read_capped(int descriptor, const fs::path& path, std::size_t maxBytes) {
  std::string bytes;
  char block[65536];
  for (;;) {
    const ssize_t got = ::read(descriptor, block, sizeof block);
    if (got == 0) {
      return bytes;
    }
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw system_failure(path);
    }
    if (bytes.size() + static_cast<std::size_t>(got) > maxBytes) {
      throw read_failure(path, "grew past " + std::to_string(maxBytes) + " bytes");
    }
    bytes.append(block, static_cast<std::size_t>(got));
  }
}

}  // namespace

// The first look keeps devices from being opened at all; the second, on the
// open file, covers a swap in between. O_NONBLOCK keeps the open of a FIFO
// put in at that moment from waiting for a writer.
std::string read_regular_file(const fs::path& path, std::size_t maxBytes) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    throw system_failure(path);
  }
  require_regular_file(info, path, maxBytes);
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) {
    throw system_failure(path);
  }
  try {
    if (::fstat(descriptor, &info) != 0) {
      throw system_failure(path);
    }
    require_regular_file(info, path, maxBytes);
    std::string bytes = read_capped(descriptor, path, maxBytes);
    ::close(descriptor);
    return bytes;
  } catch (...) {
    ::close(descriptor);
    throw;
  }
}

}  // namespace liborvellegames::platform
