// SPDX-License-Identifier: GPL-3.0-or-later
// Where the game's data lies, relative to the data folder: the one place
// that names it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace liborvellegames::detail {

// Chooses the data folder: the working directory where it holds sounds/, as
// a game started from its folder has it, else the running program's folder
// where that holds sounds/, as an installed game's program sits beside its
// data; else the working directory.
void find_data_folder();

// `relative`, one of the names below, in the data folder.
std::filesystem::path data_path(std::string_view relative);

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
