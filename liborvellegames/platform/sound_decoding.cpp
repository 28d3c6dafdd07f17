// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound_decoding.hpp"

#include <SDL.h>
#include <vorbis/vorbisfile.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <liborvellegames/platform/file_names.hpp>
#include <memory>
#include <string_view>
#include <vector>

#include "mixer_format.hpp"
#include "sample_conversion.hpp"
#include "sample_memory.hpp"

namespace liborvellegames::platform {
namespace {

// A WAV file longer than a block is converted piece by piece, so converting
// takes little more than the file's samples and the result. A file of up to
// one block goes through SDL's converter whole instead (with a workspace
// several times the block meanwhile), as SDL_mixer's loader converts every
// file, for its very samples: a rate change places each sample by its
// distance from the start of what the converter is given, so a longer file
// at another rate than the mixer's differs a little from SDL_mixer's.
constexpr std::size_t wav_block_bytes = std::size_t{1} << 20;

// SDL_mixer puts Vorbis: the stream flushes the end of the last piece only
// from its staging buffer, which a put of its size or more bypasses.
std::optional<Sound> convert_in_blocks(Uint8* samples, std::size_t length,
                                       const SDL_AudioSpec& spec, std::size_t frameBytes) {
  auto conversion = start_conversion(spec.format, spec.channels, spec.freq, length / frameBytes);
  if (!conversion) {
    return std::nullopt;
  }
  const std::size_t pieceBytes = buffer_frames * frameBytes;
  for (std::size_t at = 0; at < length; at += pieceBytes) {
    if (!convert_piece(*conversion, samples + at, std::min(pieceBytes, length - at))) {
      return std::nullopt;
    }
  }
  return finish_conversion(std::move(*conversion));
}

std::optional<Sound> decode_wav(const std::string& path) {
  SDL_AudioSpec spec;
  Uint8* data = nullptr;
  Uint32 length = 0;
  if (SDL_LoadWAV(path.c_str(), &spec, &data, &length) == nullptr) {
    return std::nullopt;
  }
  std::shared_ptr<void> owner(data, SDL_free);
  if (spec.format == mixer_format && spec.channels == mixer_channels &&
      spec.freq == mixer_frequency) {
    return make_sound({data, std::move(owner)}, length);
  }
  const std::size_t frameBytes = SDL_AUDIO_BITSIZE(spec.format) / 8 * spec.channels;
  if (frameBytes == 0) {
    return std::nullopt;
  }
  const std::size_t wholeFrames = length - length % frameBytes;
  return wholeFrames <= wav_block_bytes ? convert_whole(data, wholeFrames, spec)
                                        : convert_in_blocks(data, wholeFrames, spec, frameBytes);
}

// Vorbis decodes to floats; they become 16-bit samples exactly as
// libvorbisfile's ov_read makes them (scaled, clipped, rounded to nearest,
// ties to even), interleaved, four frames at a time where the processor can.
void to_16_bit(float* const* pcm, std::size_t channels, std::size_t frames, Sint16* out) {
  std::size_t frame = 0;
#ifdef __SSE2__
  if (channels == 2) {
    const __m128 scale = _mm_set1_ps(32768.0F);
    const __m128 lowest = _mm_set1_ps(-32768.0F);
    const __m128 highest = _mm_set1_ps(32767.0F);
    const auto convert = [&](const float* from) {
      const __m128 scaled = _mm_mul_ps(_mm_loadu_ps(from), scale);
      return _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(scaled, lowest), highest));
    };
    for (; frame + 4 <= frames; frame += 4) {
      const __m128i left = convert(pcm[0] + frame);
      const __m128i right = convert(pcm[1] + frame);
      const __m128i interleaved =
          _mm_packs_epi32(_mm_unpacklo_epi32(left, right), _mm_unpackhi_epi32(left, right));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + frame * 2), interleaved);
    }
  }
#endif
  for (; frame < frames; ++frame) {
    for (std::size_t channel = 0; channel < channels; ++channel) {
      const float scaled = std::clamp(pcm[channel][frame] * 32768.0F, -32768.0F, 32767.0F);
      out[frame * channels + channel] = static_cast<Sint16>(std::nearbyint(scaled));
    }
  }
}

// No encoder packs more frames than this into a byte of a real file (silence
// at the lowest quality takes about 35): a longer length claimed by the last
// page is a lie, or a case for SDL_mixer, whose buffer grows with what it
// decodes.
constexpr std::uintmax_t most_frames_per_byte = 64;

// Reads the whole stream, at most `most` frames at a time, handing each
// piece and the frames before it to `take`. False when the stream is
// damaged, or not as long as it says, or `take` fails.
template <typename Take>
bool read_vorbis(OggVorbis_File& vorbis, std::size_t total, std::size_t most, Take take) {
  for (std::size_t filled = 0;;) {
    float** pcm = nullptr;
    int section = 0;
    // One more frame than is left is asked for, to see that nothing is.
    const long got = ov_read_float(&vorbis, &pcm,
                                   static_cast<int>(std::min(total - filled + 1, most)), &section);
    if (got == 0 && filled == total) {
      return true;
    }
    if (got <= 0 || filled + static_cast<std::size_t>(got) > total ||
        !take(pcm, static_cast<std::size_t>(got), filled)) {
      return false;
    }
    filled += static_cast<std::size_t>(got);
  }
}

// In the mixer's format, decodes straight into one buffer of the stream's
// exact length: growing a buffer as the samples come costs copies and page
// faults, and those serialise threads on the process's memory map. In any
// other, converts what SDL_mixer's loader converts, a mixer buffer's frames
// at a time, with the same audio stream, for its very samples: the stream
// resamples each piece on its own.
// The Vorbis decoder reads through SDL's file functions, which take UTF-8
// names on every system (its own fopen takes the ANSI code page on Windows).
const ov_callbacks sdl_file_callbacks{
    .read_func =
        [](void* into, std::size_t size, std::size_t count, void* file) {
          return SDL_RWread(static_cast<SDL_RWops*>(file), into, size, count);
        },
    .seek_func = [](void* file, ogg_int64_t offset, int whence) -> int {
      return SDL_RWseek(static_cast<SDL_RWops*>(file), offset, whence) < 0 ? -1 : 0;
    },
    .close_func = [](void* file) { return SDL_RWclose(static_cast<SDL_RWops*>(file)); },
    .tell_func = [](void* file) -> long {
      return static_cast<long>(SDL_RWtell(static_cast<SDL_RWops*>(file)));
    },
};

std::optional<Sound> decode_vorbis(const std::string& path) {
  SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
  if (file == nullptr) {
    return std::nullopt;
  }
  OggVorbis_File vorbis;
  // Once open, the decoder closes the file itself.
  if (ov_open_callbacks(file, &vorbis, nullptr, 0, sdl_file_callbacks) != 0) {
    SDL_RWclose(file);
    return std::nullopt;
  }
  const std::unique_ptr<OggVorbis_File, int (*)(OggVorbis_File*)> closer(&vorbis, ov_clear);
  const vorbis_info* info = ov_info(&vorbis, -1);
  const ogg_int64_t frames = ov_pcm_total(&vorbis, -1);
  std::error_code unreadable;
  const std::uintmax_t fileBytes = std::filesystem::file_size(path_from_utf8(path), unreadable);
  // A chained stream may change its format midway; SDL_mixer handles those.
  if (ov_streams(&vorbis) != 1 || info == nullptr || frames <= 0 || unreadable ||
      static_cast<std::uintmax_t>(frames) > fileBytes * most_frames_per_byte) {
    return std::nullopt;
  }
  const auto total = static_cast<std::size_t>(frames);
  const auto channels = static_cast<std::size_t>(info->channels);
  if (info->rate == mixer_frequency && info->channels == mixer_channels) {
    const std::size_t length = total * mixer_frame_bytes;
    if (length > UINT32_MAX) {
      return std::nullopt;
    }
    Samples samples = carve_samples(length);
    auto* out = reinterpret_cast<Sint16*>(samples.data);
    const bool whole =
        read_vorbis(vorbis, total, 1 << 20, [&](float** pcm, std::size_t got, std::size_t before) {
          to_16_bit(pcm, channels, got, out + before * channels);
          return true;
        });
    return whole ? std::optional(make_sound(std::move(samples), static_cast<Uint32>(length)))
                 : std::nullopt;
  }
  auto conversion =
      start_conversion(AUDIO_S16SYS, info->channels, static_cast<int>(info->rate), total);
  if (!conversion) {
    return std::nullopt;
  }
  std::vector<Sint16> piece(buffer_frames * channels);
  const bool whole = read_vorbis(
      vorbis, total, buffer_frames, [&](float** pcm, std::size_t got, std::size_t /*before*/) {
        to_16_bit(pcm, channels, got, piece.data());
        return convert_piece(*conversion, piece.data(), got * channels * sizeof(Sint16));
      });
  return whole ? finish_conversion(std::move(*conversion)) : std::nullopt;
}

}  // namespace

std::optional<Sound> decode_sound_file(const std::string& path) {
  std::array<char, 4> magic{};
  std::ifstream file(path_from_utf8(path), std::ios::binary);
  if (!file.read(magic.data(), magic.size())) {
    return std::nullopt;
  }
  file.close();
  const std::string_view kind(magic.data(), magic.size());
  if (kind == "RIFF" || kind == "WAVE") {
    return decode_wav(path);
  }
  if (kind == "OggS") {
    return decode_vorbis(path);
  }
  return std::nullopt;
}

}  // namespace liborvellegames::platform
