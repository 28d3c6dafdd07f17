// SPDX-License-Identifier: GPL-3.0-or-later
// Opening and reading files by handle.
#include <windows.h>

#include "system_files.hpp"

namespace liborvellegames::platform::system_files {
namespace {

HANDLE handle_of(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

// Consoles, pipes and devices are no disk files, nor is a directory.
std::optional<FileLook> look_at(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(file) != FILE_TYPE_DISK ||
      (GetFileInformationByHandle(file, &info) != 0 &&
       (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)) {
    return FileLook{.regular = false};
  }
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file, &size) == 0) {
    return std::nullopt;
  }
  return FileLook{.regular = true, .size = static_cast<std::uintmax_t>(size.QuadPart)};
}

}  // namespace

std::error_code last_error() { return {static_cast<int>(GetLastError()), std::system_category()}; }

// There is no look at a path without opening it, and opening a device does
// not wait. A directory opens only with backup semantics, which is asked for
// so that it is told apart from a file that cannot be opened; links are
// followed.
std::optional<FileHandle> open_for_reading(const std::filesystem::path& path,
                                           const std::function<void(const FileLook&)>& check) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  try {
    const auto look = look_at(file);
    if (!look) {
      const DWORD error = GetLastError();
      CloseHandle(file);
      SetLastError(error);
      return std::nullopt;
    }
    check(*look);
  } catch (...) {
    CloseHandle(file);
    throw;
  }
  return reinterpret_cast<FileHandle>(file);
}

std::ptrdiff_t read_some(FileHandle file, char* into, std::size_t size) {
  DWORD got = 0;
  if (ReadFile(handle_of(file), into, static_cast<DWORD>(size), &got, nullptr) == 0) {
    return -1;
  }
  return got;
}

bool close_file(FileHandle file) { return CloseHandle(handle_of(file)) != 0; }

}  // namespace liborvellegames::platform::system_files
