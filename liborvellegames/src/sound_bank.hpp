// The sound bank: which files of "sounds/" are sounds, and loading them.
#pragma once

#include <filesystem>
#include <liborvellegames/liborvellegames.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace liborvellegames::detail {

// The bank key for a file name, or nothing when the name does not qualify
// as a sound: its second dot-piece, in lower case, must be "ogg" or "wav".
std::optional<std::string> sound_key(std::string_view fileName);

// The qualifying regular files of `directory` (links to them count), in
// listing order. Throws std::runtime_error when the directory cannot be
// listed.
std::vector<std::string> list_sound_files(const std::filesystem::path& directory);

// Loads every qualifying file; a later file with the same key replaces an
// earlier one. A file that cannot be decoded is skipped with a warning on
// standard error.
SoundBank load_sound_bank(const std::filesystem::path& directory);

}  // namespace liborvellegames::detail
