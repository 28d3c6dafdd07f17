// SPDX-License-Identifier: GPL-3.0-or-later
// Durable writes: fsync, then rename, then fsync the directory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <liborvellegames/platform/durable_file.hpp>
#include <system_error>

namespace liborvellegames::platform {
namespace {

std::system_error system_failure(const std::string& what, int error) {
  return {error, std::generic_category(), what};
}

bool write_all(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Some file systems cannot flush a directory and say so with EINVAL; there the
// rename is as durable as it gets.
void flush_directory(const std::filesystem::path& directory) {
  const int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) {
    throw system_failure("cannot open " + directory.string() + " to flush it", errno);
  }
  const bool flushed = ::fsync(descriptor) == 0 || errno == EINVAL;
  const int error = errno;
  ::close(descriptor);
  if (!flushed) {
    throw system_failure("cannot flush the directory " + directory.string(), error);
  }
}

}  // namespace

// The temporary file has a name of its own, so games writing the shared file
// at once never share one.
void replace_file_durably(const std::string& path, std::string_view content) {
  std::string temporary = path + ".new-XXXXXX";
  const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (descriptor < 0) {
    throw system_failure("cannot create a temporary file beside " + path, errno);
  }
  int error = 0;
  // The new file keeps the old one's permissions; a first one stays private.
  struct stat old {};
  if (::stat(path.c_str(), &old) == 0 && ::fchmod(descriptor, old.st_mode & 07777) != 0) {
    error = errno;
  }
  if (error == 0 && (!write_all(descriptor, content) || ::fsync(descriptor) != 0)) {
    error = errno;
  }
  if (::close(descriptor) != 0 && error == 0) {
    error = errno;
  }
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) {
    error = errno;
  }
  if (error != 0) {
    ::unlink(temporary.c_str());
    throw system_failure("cannot write settings file " + path, error);
  }
  flush_directory(std::filesystem::path(path).parent_path());
}

}  // namespace liborvellegames::platform
