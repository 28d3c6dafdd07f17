// SPDX-License-Identifier: GPL-3.0-or-later
// Samples converted into the mixer's format, and made into sounds.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <liborvellegames/platform/audio.hpp>
#include <memory>
#include <optional>

#include "sample_memory.hpp"

namespace liborvellegames::platform {

// A chunk that Mix_FreeChunk frees without its samples, after it has
// stopped every channel playing it; the samples go with their last user.
Sound make_sound(Samples samples, Uint32 length);

// SDL picks its converters for the processor on the first build; once
// picked, builds on any thread only read that choice. SDL_mixer's loader
// builds converters too, on the main thread while helpers may be decoding.
void choose_converters();

// Samples converted to the mixer's format piece by piece through SDL's
// audio stream, as SDL_mixer's Vorbis loader converts them, into memory
// sized beforehand for the most that the source's frames can give.
struct Conversion {
  std::unique_ptr<SDL_AudioStream, void (*)(SDL_AudioStream*)> stream{nullptr, SDL_FreeAudioStream};
  Samples converted;
  std::size_t capacity = 0;
  std::size_t length = 0;
};

// Starts converting `frames` frames of the given format, with memory for
// the most they can give; nothing when SDL cannot convert them.
std::optional<Conversion> start_conversion(SDL_AudioFormat format, int channels, int frequency,
                                           std::size_t frames);

// Converts the next piece; false when that fails.
bool convert_piece(Conversion& conversion, const void* piece, std::size_t bytes);

// The sound converted, once the stream is flushed.
std::optional<Sound> finish_conversion(Conversion conversion);

// Converts `length` bytes of samples through SDL's converter in one go, as
// SDL_mixer's loader converts every file, for its very samples.
std::optional<Sound> convert_whole(const Uint8* samples, std::size_t length,
                                   const SDL_AudioSpec& spec);

}  // namespace liborvellegames::platform
