// SPDX-License-Identifier: GPL-3.0-or-later
// Decoded samples read in place as a WAV file, for SDL_mixer's music to play
// from memory.
#pragma once

#include <SDL.h>

#include <liborvellegames/platform/audio.hpp>

namespace liborvellegames::platform {

// A readable WAV file over the sound's samples, in the mixer's format, which
// it keeps alive; nothing when SDL has no file object to give.
SDL_RWops* open_memory_wav(Sound samples);

}  // namespace liborvellegames::platform
