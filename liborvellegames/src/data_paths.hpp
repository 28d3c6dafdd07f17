// SPDX-License-Identifier: GPL-3.0-or-later
// Where the game's data lies, relative to the working directory: the one
// place that names it.
#pragma once

#include <string>
#include <string_view>

namespace liborvellegames::detail {

inline constexpr std::string_view sounds_directory = "sounds/";
inline constexpr std::string_view files_directory = "files/";

inline const std::string menu_music_file = std::string(sounds_directory) + "music_menu.ogg";
inline const std::string instructions_file = std::string(files_directory) + "instructions.txt";
inline const std::string credits_file = std::string(files_directory) + "credits.txt";

}  // namespace liborvellegames::detail
