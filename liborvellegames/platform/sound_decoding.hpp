// SPDX-License-Identifier: GPL-3.0-or-later
// WAV and Ogg Vorbis files decoded into the mixer's format without SDL_mixer.
#pragma once

#include <liborvellegames/platform/audio.hpp>
#include <optional>
#include <string>

namespace liborvellegames::platform {

// The file's sound, told apart by its first bytes as SDL_mixer tells them;
// nothing for what decode_sound leaves to SDL_mixer. Throws std::bad_alloc
// when the memory runs out.
std::optional<Sound> decode_sound_file(const std::string& path);

}  // namespace liborvellegames::platform
