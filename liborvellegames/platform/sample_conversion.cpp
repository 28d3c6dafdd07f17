// SPDX-License-Identifier: GPL-3.0-or-later
#include "sample_conversion.hpp"

#include <SDL_mixer.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

#include "mixer_format.hpp"

namespace liborvellegames::platform {

Sound make_sound(Samples samples, Uint32 length) {
  auto* chunk = static_cast<Mix_Chunk*>(SDL_calloc(1, sizeof(Mix_Chunk)));
  if (chunk == nullptr) {
    throw std::bad_alloc();
  }
  chunk->allocated = 0;
  chunk->abuf = samples.data;
  chunk->alen = length;
  chunk->volume = MIX_MAX_VOLUME;
  // The samples go with the chunk, not with the deleter: a weak reference
  // to the sound keeps the deleter for as long as the reference lasts.
  return std::make_shared<SoundData>(chunk,
                                     [owner = std::move(samples.owner)](Mix_Chunk* freed) mutable {
                                       Mix_FreeChunk(freed);
                                       owner.reset();
                                     });
}

void choose_converters() {
  static std::once_flag convertersChosen;
  std::call_once(convertersChosen, [] {
    SDL_AudioCVT first;
    SDL_BuildAudioCVT(&first, AUDIO_U8, 1, 22050, mixer_format, mixer_channels, mixer_frequency);
  });
}

namespace {

// A rate change gives frames in proportion, and a few more when the stream
// is flushed at the end, as the resampler's filter runs out.
constexpr std::size_t resampler_run_out_frames = 4096;

}  // namespace

std::optional<Conversion> start_conversion(SDL_AudioFormat format, int channels, int frequency,
                                           std::size_t frames) {
  choose_converters();
  Conversion conversion;
  conversion.stream.reset(SDL_NewAudioStream(format, static_cast<Uint8>(channels), frequency,
                                             mixer_format, mixer_channels, mixer_frequency));
  if (!conversion.stream) {
    return std::nullopt;
  }
  const auto rate = static_cast<std::size_t>(frequency);
  constexpr auto mixer_rate = static_cast<std::size_t>(mixer_frequency);
  const std::size_t mostFrames =
      rate == mixer_rate ? frames
                         : (frames * mixer_rate + rate - 1) / rate + resampler_run_out_frames;
  conversion.capacity = mostFrames * mixer_frame_bytes;
  if (conversion.capacity > UINT32_MAX) {
    return std::nullopt;
  }
  conversion.converted = carve_samples(conversion.capacity);
  return conversion;
}

// Takes what the stream has converted so far; false when that is more than

namespace {

// was foreseen.
bool take_converted(Conversion& conversion) {
  const int available = SDL_AudioStreamAvailable(conversion.stream.get());
  if (conversion.length + static_cast<std::size_t>(available) > conversion.capacity) {
    return false;
  }
  const int got = SDL_AudioStreamGet(conversion.stream.get(),
                                     conversion.converted.data + conversion.length, available);
  if (got < 0) {
    return false;
  }
  conversion.length += static_cast<std::size_t>(got);
  return true;
}

}  // namespace

bool convert_piece(Conversion& conversion, const void* piece, std::size_t bytes) {
  return SDL_AudioStreamPut(conversion.stream.get(), piece, static_cast<int>(bytes)) == 0 &&
         take_converted(conversion);
}

std::optional<Sound> finish_conversion(Conversion conversion) {
  if (SDL_AudioStreamFlush(conversion.stream.get()) != 0 || !take_converted(conversion)) {
    return std::nullopt;
  }
  return make_sound(std::move(conversion.converted), static_cast<Uint32>(conversion.length));
}

std::optional<Sound> convert_whole(const Uint8* samples, std::size_t length,
                                   const SDL_AudioSpec& spec) {
  choose_converters();
  SDL_AudioCVT converter;
  if (SDL_BuildAudioCVT(&converter, spec.format, spec.channels, spec.freq, mixer_format,
                        mixer_channels, mixer_frequency) < 0) {
    return std::nullopt;
  }
  converter.len = static_cast<int>(length);
  // Left unset, as the conversion writes it (make_unique_for_overwrite, which
  // not every C++ library has yet).
  const std::unique_ptr<Uint8[]> scratch(
      new Uint8[std::max<std::size_t>(length * static_cast<std::size_t>(converter.len_mult), 1)]);
  std::memcpy(scratch.get(), samples, length);
  converter.buf = scratch.get();
  if (SDL_ConvertAudio(&converter) != 0) {
    return std::nullopt;
  }
  const auto convertedLength = static_cast<std::size_t>(converter.len_cvt);
  Samples converted = carve_samples(convertedLength);
  std::memcpy(converted.data, scratch.get(), convertedLength);
  return make_sound(std::move(converted), static_cast<Uint32>(convertedLength));
}

}  // namespace liborvellegames::platform
