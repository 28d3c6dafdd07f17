// SPDX-License-Identifier: GPL-3.0-or-later
#include <windows.h>

#include <cstdint>
#include <liborvellegames/platform/file_names.hpp>
#include <liborvellegames/platform/regular_file.hpp>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace liborvellegames::platform {
namespace {

namespace fs = std::filesystem;

std::runtime_error read_failure(const fs::path& path, const std::string& why) {
  return std::runtime_error("cannot read " + utf8_of(path) + ": " + why);
}

std::system_error system_failure(const fs::path& path) {
  return {static_cast<int>(GetLastError()), std::system_category(), "cannot read " + utf8_of(path)};
}

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// A file on a disk, not a directory: consoles, pipes and devices are no
// disk files.
void require_regular_file(HANDLE file, const fs::path& path, std::size_t maxBytes) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(file) != FILE_TYPE_DISK ||
      (GetFileInformationByHandle(file, &info) != 0 &&
       (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)) {
    throw read_failure(path, "not a regular file");
  }
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file, &size) == 0) {
    throw system_failure(path);
  }
  if (static_cast<std::uintmax_t>(size.QuadPart) > maxBytes) {
    throw read_failure(path, "larger than " + std::to_string(maxBytes) + " bytes");
  }
}

// The bytes of `file`, at most `maxBytes` of them.
std::string read_capped(HANDLE file, const fs::path& path, std::size_t maxBytes) {
  std::string bytes;
  char block[65536];
  for (;;) {
    DWORD got = 0;
    if (ReadFile(file, block, sizeof block, &got, nullptr) == 0) {
      throw system_failure(path);
    }
    if (got == 0) {
      return bytes;
    }
    if (bytes.size() + got > maxBytes) {
      throw read_failure(path, "grew past " + std::to_string(maxBytes) + " bytes");
    }
    bytes.append(block, got);
  }
}

}  // namespace

// A directory opens only with backup semantics, which is asked for so that it
// is told apart from a file that cannot be opened; links are followed.
std::string read_regular_file(const fs::path& path, std::size_t maxBytes) {
  const HANDLE opened = CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    throw system_failure(path);
  }
  const Handle file(opened);
  require_regular_file(file.get(), path, maxBytes);
  return read_capped(file.get(), path, maxBytes);
}

}  // namespace liborvellegames::platform
