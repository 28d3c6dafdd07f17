// SPDX-License-Identifier: GPL-3.0-or-later
// The one format every sound is decoded into and the mixer plays.
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstddef>

namespace liborvellegames::platform {

// The mixer's format never changes, so sounds can be decoded into it before
// the mixer opens.
inline constexpr int mixer_frequency = MIX_DEFAULT_FREQUENCY;
inline constexpr SDL_AudioFormat mixer_format = MIX_DEFAULT_FORMAT;
inline constexpr int mixer_channels = MIX_DEFAULT_CHANNELS;

// The buffer decides how late a key's sound is heard: the sound starts with
// the next buffer and is heard as that buffer plays, so 256 frames at
// 44.1 kHz (5.8 ms) put it 6 to 12 ms after the key, about 9 on the median,
// for a fraction of a percent of a core while the menu music plays. It is a
// power of two because some of SDL's drivers round the device's buffer up
// to one: 352 frames became 512 on the device behind an adapter that
// called the mixer late and unevenly.
inline constexpr int buffer_frames = 256;

inline constexpr std::size_t mixer_frame_bytes =
    SDL_AUDIO_BITSIZE(mixer_format) / 8 * mixer_channels;

}  // namespace liborvellegames::platform
