// SPDX-License-Identifier: GPL-3.0-or-later
// File names are UTF-8 text everywhere in the library. A std::filesystem::path
// made from a plain string reads it in the system's narrow encoding (the ANSI
// code page on Windows) and gives it back the same way, so every path made
// from a name, and every name taken from a path, goes through these two.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace liborvellegames::platform {

inline std::filesystem::path path_from_utf8(std::string_view name) {
  return {std::u8string(name.begin(), name.end())};
}

inline std::string utf8_of(const std::filesystem::path& path) {
  const std::u8string name = path.u8string();
  return {name.begin(), name.end()};
}

}  // namespace liborvellegames::platform
