// SPDX-License-Identifier: GPL-3.0-or-later
// Durable writes: flush the file, then move it over the old one with the
// move written through to the disk.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "system_files.hpp"

namespace liborvellegames::platform::system_files {

// A name of its own for each temporary, so games writing the shared file at
// once never share one: the process and a count within it. The new file
// takes the access rules of its folder, as any file the user makes there:
// the application data folder is the user's own.
std::optional<Temporary> create_temporary_beside(const std::filesystem::path& target) {
  static std::atomic<unsigned> count{0};
  std::filesystem::path name = target.wstring() + L".new-" +
                               std::to_wstring(GetCurrentProcessId()) + L"-" +
                               std::to_wstring(count++);
  const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  return Temporary{.file = reinterpret_cast<FileHandle>(file), .path = std::move(name)};
}

bool take_permissions_of(const std::filesystem::path& /*old*/, FileHandle /*file*/) { return true; }

std::ptrdiff_t write_some(FileHandle file, std::string_view bytes) {
  const auto piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 30));
  DWORD written = 0;
  if (WriteFile(reinterpret_cast<HANDLE>(file), bytes.data(), piece, &written, nullptr) == 0) {
    return -1;
  }
  return written;
}

bool flush_file(FileHandle file) { return FlushFileBuffers(reinterpret_cast<HANDLE>(file)) != 0; }

bool move_over(const std::filesystem::path& from, const std::filesystem::path& to) {
  return MoveFileExW(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// The move is written through.
bool flush_directory(const std::filesystem::path& /*directory*/) { return true; }

}  // namespace liborvellegames::platform::system_files
