// SPDX-License-Identifier: GPL-3.0-or-later
// Where the game's data lies, relative to the working directory: the one
// place that names it.
#pragma once

#include <string>
#include <string_view>

namespace liborvellegames::detail {

inline constexpr std::string_view sounds_directory = "sounds/";
inline constexpr std::string_view files_directory = "files/";

// The sounds the library plays itself, by their bank names: the intro at
// start-up and the menu music. The sound browser leaves them out.
inline const std::string intro_sound = "game-intro";
inline const std::string menu_music_sound = "music_menu";

inline const std::string menu_music_file =
    std::string(sounds_directory) + menu_music_sound + ".ogg";
// The game's texts in files_directory, the English ones there, each
// language's in a folder of its own (de/, pt_BR/).
inline const std::string instructions_file_name = "instructions.txt";
inline const std::string credits_file_name = "credits.txt";

}  // namespace liborvellegames::detail
