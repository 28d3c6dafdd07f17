// SPDX-License-Identifier: GPL-3.0-or-later
// Durable writes: flush the file, then move it over the old one with the
// move written through to the disk.
#include <windows.h>

#include <atomic>
#include <liborvellegames/platform/durable_file.hpp>
#include <system_error>

#include "wide_text.hpp"

namespace liborvellegames::platform {
namespace {

std::system_error system_failure(const std::string& what, DWORD error) {
  return {static_cast<int>(error), std::system_category(), what};
}

bool write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 30));
    DWORD written = 0;
    if (WriteFile(file, bytes.data(), piece, &written, nullptr) == 0) {
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

// A name of its own for each temporary, so games writing the shared file at
// once never share one: the process and a count within it.
std::wstring temporary_beside(const std::wstring& path) {
  static std::atomic<unsigned> count{0};
  return path + L".new-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(count++);
}

}  // namespace

// The new file takes the access rules of its folder, as any file the user
// makes there: the application data folder is the user's own.
void replace_file_durably(const std::string& path, std::string_view content) {
  const std::wstring target = wide_of(path);
  const std::wstring temporary = temporary_beside(target);
  const HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    throw system_failure("cannot create a temporary file beside " + path, GetLastError());
  }
  DWORD error = ERROR_SUCCESS;
  if (!write_all(file, content) || FlushFileBuffers(file) == 0) {
    error = GetLastError();
  }
  if (CloseHandle(file) == 0 && error == ERROR_SUCCESS) {
    error = GetLastError();
  }
  if (error == ERROR_SUCCESS &&
      MoveFileExW(temporary.c_str(), target.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
    error = GetLastError();
  }
  if (error != ERROR_SUCCESS) {
    DeleteFileW(temporary.c_str());
    throw system_failure("cannot write settings file " + path, error);
  }
}

}  // namespace liborvellegames::platform
