// SPDX-License-Identifier: GPL-3.0-or-later
// The few calls on files each system's room gives the rules of
// regular_file.cpp and durable_file.cpp, which are written once over them.
// A call that fails says so by its result; last_error() then tells why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <system_error>

namespace liborvellegames::platform::system_files {

// A POSIX file descriptor or a Windows file handle.
using FileHandle = std::intptr_t;

// Why the latest failed call on this thread failed, in the system's own terms.
std::error_code last_error();

// What the reading rule judges a file by.
struct FileLook {
  bool regular = false;  // a file of data on a disk, after links
  std::uintmax_t size = 0;
};

// Opens `path` for reading, links followed, without waiting (for the writer
// of a FIFO, say). `check` sees the file before a byte is read, and throws to
// refuse it; where the system can look at a path before opening it, `check`
// sees that too, so a device is not even opened. Nothing when the system
// cannot open or look at the file.
std::optional<FileHandle> open_for_reading(const std::filesystem::path& path,
                                           const std::function<void(const FileLook&)>& check);

// Reads at most `size` bytes into `into`: how many it read, 0 at the end of
// the file, -1 on a failure.
std::ptrdiff_t read_some(FileHandle file, char* into, std::size_t size);

bool close_file(FileHandle file);

// A new file beside `target`, open for writing, under a name no other
// process or thread is given at once; private to the user, or with the
// system's usual rules for the folder.
struct Temporary {
  FileHandle file;
  std::filesystem::path path;
};
std::optional<Temporary> create_temporary_beside(const std::filesystem::path& target);

// Gives `file` the permissions of `old`, when the system keeps them per file
// and `old` exists.
bool take_permissions_of(const std::filesystem::path& old, FileHandle file);

// Writes a first part of `bytes`: how many it wrote, -1 on a failure.
std::ptrdiff_t write_some(FileHandle file, std::string_view bytes);

// Waits until what was written to `file` is on the disk.
bool flush_file(FileHandle file);

// Moves `from` over `to` in one step, so readers see the one or the other;
// on a system where the move itself is written through, it is on the disk
// when this returns.
bool move_over(const std::filesystem::path& from, const std::filesystem::path& to);

// Puts a move into `directory` on the disk where the move itself is not;
// true where there is nothing to do.
bool flush_directory(const std::filesystem::path& directory);

}  // namespace liborvellegames::platform::system_files
