// SPDX-License-Identifier: GPL-3.0-or-later
// Files read only when they are regular files, and only so far.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace liborvellegames::platform {

// The bytes of `path`, which is `what` in the caller's words ("the settings
// file"), as the errors name it. Only a regular file (after links) is read,
// so a FIFO, a directory or a device gives an error at once instead of a
// wait or an endless read. Throws std::system_error when the system cannot
// read it, std::runtime_error when it is no regular file or holds more than
// `maxBytes`.
std::string read_regular_file(const std::filesystem::path& path, std::size_t maxBytes,
                              std::string_view what);

}  // namespace liborvellegames::platform
