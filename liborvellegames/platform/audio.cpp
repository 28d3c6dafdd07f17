// SPDX-License-Identifier: GPL-3.0-or-later
#include <SDL.h>
#include <SDL_mixer.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <liborvellegames/platform/audio.hpp>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>
#include <vector>

namespace liborvellegames::platform {
namespace {

Mix_Music* music = nullptr;

// The mixer's format never changes, so sounds can be decoded into it before
// the mixer opens.
constexpr int mixer_frequency = MIX_DEFAULT_FREQUENCY;
constexpr SDL_AudioFormat mixer_format = MIX_DEFAULT_FORMAT;
constexpr int mixer_channels = MIX_DEFAULT_CHANNELS;

// The buffer decides how late a key's sound is heard: the sound starts with
// the next buffer and is heard as that buffer plays, so 256 frames at
// 44.1 kHz (5.8 ms) put it 6 to 12 ms after the key, about 9 on the median,
// for a fraction of a percent of a core while the menu music plays. It is a
// power of two because some of SDL's drivers round the device's buffer up
// to one: 352 frames became 512 on the device behind an adapter that
// called the mixer late and unevenly.
constexpr int buffer_frames = 256;

// Sounds decoded so far, by file, so the music can play from samples already
// in memory instead of decoding its file again all the while it plays.
std::mutex decoded_files_lock;
std::map<std::filesystem::path, std::weak_ptr<Mix_Chunk>> decoded_files;

void remember_decoded(const std::string& path, const Sound& sound) {
  const std::lock_guard lock(decoded_files_lock);
  std::erase_if(decoded_files, [](const auto& file) { return file.second.expired(); });
  decoded_files[std::filesystem::path(path).lexically_normal()] = sound;
}

Sound decoded_file(const std::string& path) {
  const std::lock_guard lock(decoded_files_lock);
  const auto found = decoded_files.find(std::filesystem::path(path).lexically_normal());
  return found == decoded_files.end() ? nullptr : found->second.lock();
}

// Decoded samples read in place as a WAV file: its header, then the samples.
struct MemoryWav {
  std::array<Uint8, 44> header{};
  Sound samples;
  Sint64 position = 0;
};

MemoryWav& memory_wav(SDL_RWops* file) {
  return *static_cast<MemoryWav*>(file->hidden.unknown.data1);
}

Sint64 memory_wav_size(SDL_RWops* file) {
  const MemoryWav& wav = memory_wav(file);
  return static_cast<Sint64>(wav.header.size() + wav.samples->alen);
}

Sint64 memory_wav_seek(SDL_RWops* file, Sint64 offset, int whence) {
  MemoryWav& wav = memory_wav(file);
  const Sint64 base = whence == RW_SEEK_SET   ? 0
                      : whence == RW_SEEK_CUR ? wav.position
                                              : memory_wav_size(file);
  wav.position = std::clamp<Sint64>(base + offset, 0, memory_wav_size(file));
  return wav.position;
}

std::size_t memory_wav_read(SDL_RWops* file, void* into, std::size_t size, std::size_t count) {
  MemoryWav& wav = memory_wav(file);
  if (size == 0) {
    return 0;
  }
  const auto wanted = static_cast<Sint64>(size * count);
  const Sint64 length = std::min(wanted, memory_wav_size(file) - wav.position) /
                        static_cast<Sint64>(size) * static_cast<Sint64>(size);
  auto* out = static_cast<Uint8*>(into);
  for (Sint64 copied = 0; copied < length;) {
    const auto header_size = static_cast<Sint64>(wav.header.size());
    const bool in_header = wav.position < header_size;
    const Uint8* from = in_header ? wav.header.data() + wav.position
                                  : wav.samples->abuf + (wav.position - header_size);
    const Sint64 piece =
        std::min(length - copied,
                 in_header ? header_size - wav.position : memory_wav_size(file) - wav.position);
    std::memcpy(out + copied, from, static_cast<std::size_t>(piece));
    copied += piece;
    wav.position += piece;
  }
  return static_cast<std::size_t>(length) / size;
}

std::size_t memory_wav_write(SDL_RWops* /*file*/, const void* /*from*/, std::size_t /*size*/,
                             std::size_t /*count*/) {
  return 0;
}

int memory_wav_close(SDL_RWops* file) {
  delete &memory_wav(file);
  SDL_FreeRW(file);
  return 0;
}

void put_little_endian(std::array<Uint8, 44>& header, std::size_t at, Uint32 value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    header[at + static_cast<std::size_t>(i)] = static_cast<Uint8>(value >> (8 * i));
  }
}

// A readable WAV file over the sound's samples, which it keeps alive.
SDL_RWops* open_memory_wav(Sound samples) {
  constexpr Uint32 frame_bytes = 2 * mixer_channels;
  auto wav = std::make_unique<MemoryWav>();
  auto& header = wav->header;
  std::memcpy(header.data(), "RIFF", 4);
  put_little_endian(header, 4, 36 + samples->alen, 4);
  std::memcpy(header.data() + 8, "WAVEfmt ", 8);
  put_little_endian(header, 16, 16, 4);  // the format block's size
  put_little_endian(header, 20, 1, 2);   // plain PCM
  put_little_endian(header, 22, mixer_channels, 2);
  put_little_endian(header, 24, mixer_frequency, 4);
  put_little_endian(header, 28, mixer_frequency * frame_bytes, 4);
  put_little_endian(header, 32, frame_bytes, 2);
  put_little_endian(header, 34, 16, 2);  // bits per sample
  std::memcpy(header.data() + 36, "data", 4);
  put_little_endian(header, 40, samples->alen, 4);
  wav->samples = std::move(samples);

  SDL_RWops* file = SDL_AllocRW();
  if (file == nullptr) {
    return nullptr;
  }
  file->size = memory_wav_size;
  file->seek = memory_wav_seek;
  file->read = memory_wav_read;
  file->write = memory_wav_write;
  file->close = memory_wav_close;
  file->type = SDL_RWOPS_UNKNOWN;
  file->hidden.unknown.data1 = wav.release();
  return file;
}

// Decoding helpers run behind the game's own threads: they finish the bank
// while the intro plays, and a core they took from the audio thread or from
// start-up would cost more than their work gains. On Linux this is the
// calling thread's alone.
constexpr int helper_niceness = 10;

// Decoded samples and what frees them once no sound uses them.
struct Samples {
  Uint8* data = nullptr;
  std::shared_ptr<void> owner;
};

// Fresh memory faults in page by page as it is first written, and on some
// machines each fault costs tens of microseconds: a bank of a hundred
// sounds would spend more time faulting than decoding. Decoded samples are
// carved out of large blocks that the system may back with huge pages
// instead, a fault for every 2 MiB.
constexpr std::size_t huge_page_bytes = std::size_t{2} << 20;
constexpr std::size_t block_bytes = 16 * huge_page_bytes;

std::atomic<std::size_t> mapped_sample_bytes{0};

// A block of `bytes`, whole huge pages, starting on one: mapped a huge page
// larger, with what lies around the aligned part unmapped at once. Mapped
// rather than allocated, so the system has it back as soon as it is freed.
std::shared_ptr<Uint8> new_block(std::size_t bytes) {
  const std::size_t mapped = bytes + huge_page_bytes;
  void* memory = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) {
    throw std::bad_alloc();
  }
  auto* const start = static_cast<Uint8*>(memory);
  const std::size_t before =
      (huge_page_bytes - reinterpret_cast<std::uintptr_t>(start) % huge_page_bytes) %
      huge_page_bytes;
  Uint8* const block = start + before;
  if (before != 0) {
    munmap(start, before);
  }
  munmap(block + bytes, huge_page_bytes - before);
  madvise(block, bytes, MADV_HUGEPAGE);  // a wish: without it, plain pages
  mapped_sample_bytes += bytes;
  return {block, [bytes](Uint8* unmapped) {
            munmap(unmapped, bytes);
            mapped_sample_bytes -= bytes;
          }};
}

// Sounds are carved one after the other out of the newest block, and each
// holds its block: a block goes back with the last of its sounds.
std::mutex blocks_lock;
std::weak_ptr<Uint8> newest_block;
std::size_t newest_block_used = 0;

Samples carve_samples(std::size_t bytes) {
  constexpr std::size_t alignment = 64;
  const std::size_t carved =
      (std::max<std::size_t>(bytes, 1) + alignment - 1) / alignment * alignment;
  if (carved > block_bytes / 2) {
    auto block = new_block((carved + huge_page_bytes - 1) / huge_page_bytes * huge_page_bytes);
    return {block.get(), block};
  }
  const std::lock_guard lock(blocks_lock);
  std::shared_ptr<Uint8> block = newest_block.lock();
  if (!block || newest_block_used + carved > block_bytes) {
    block = new_block(block_bytes);
    newest_block = block;
    newest_block_used = 0;
  }
  Uint8* data = block.get() + newest_block_used;
  newest_block_used += carved;
  return {data, std::move(block)};
}

// A chunk that Mix_FreeChunk frees without its samples, after it has
// stopped every channel playing it; the samples go with their last user.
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
  // to the sound (the music's look-up by file) keeps the deleter for as
  // long as the reference lasts.
  return Sound(chunk, [owner = std::move(samples.owner)](Mix_Chunk* freed) mutable {
    Mix_FreeChunk(freed);
    owner.reset();
  });
}

// SDL picks its converters for the processor on the first build; once
// picked, builds on any thread only read that choice. SDL_mixer's loader
// builds converters too, on the main thread while helpers may be decoding.
void choose_converters() {
  static std::once_flag converters_chosen;
  std::call_once(converters_chosen, [] {
    SDL_AudioCVT first;
    SDL_BuildAudioCVT(&first, AUDIO_U8, 1, 22050, mixer_format, mixer_channels, mixer_frequency);
  });
}

constexpr std::size_t mixer_frame_bytes = SDL_AUDIO_BITSIZE(mixer_format) / 8 * mixer_channels;

// A rate change gives frames in proportion, and a few more when the stream
// is flushed at the end, as the resampler's filter runs out.
constexpr std::size_t resampler_run_out_frames = 4096;

// Samples converted to the mixer's format piece by piece through SDL's
// audio stream, as SDL_mixer's Vorbis loader converts them, into memory
// sized beforehand for the most that the source's frames can give.
struct Conversion {
  std::unique_ptr<SDL_AudioStream, void (*)(SDL_AudioStream*)> stream{nullptr, SDL_FreeAudioStream};
  Samples converted;
  std::size_t capacity = 0;
  std::size_t length = 0;
};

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
  const std::size_t most_frames =
      rate == mixer_rate ? frames
                         : (frames * mixer_rate + rate - 1) / rate + resampler_run_out_frames;
  conversion.capacity = most_frames * mixer_frame_bytes;
  if (conversion.capacity > UINT32_MAX) {
    return std::nullopt;
  }
  conversion.converted = carve_samples(conversion.capacity);
  return conversion;
}

// Takes what the stream has converted so far; false when that is more than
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

// A WAV file is converted piece by piece, its samples read given back a
// block at a time, so converting takes little more than the result. A file
// of up to one block goes through SDL's converter whole instead (with a
// workspace several times the block meanwhile), as SDL_mixer's loader
// converts every file, for its very samples: a rate change places each
// sample by its distance from the start of what the converter is given, so
// a longer file at another rate than the mixer's differs a little from
// SDL_mixer's.
constexpr std::size_t wav_block_bytes = std::size_t{1} << 20;

std::optional<Sound> convert_whole(const Uint8* samples, std::size_t length,
                                   const SDL_AudioSpec& spec) {
  choose_converters();
  SDL_AudioCVT converter;
  if (SDL_BuildAudioCVT(&converter, spec.format, spec.channels, spec.freq, mixer_format,
                        mixer_channels, mixer_frequency) < 0) {
    return std::nullopt;
  }
  converter.len = static_cast<int>(length);
  const auto scratch = std::make_unique_for_overwrite<Uint8[]>(
      std::max<std::size_t>(length * static_cast<std::size_t>(converter.len_mult), 1));
  std::memcpy(scratch.get(), samples, length);
  converter.buf = scratch.get();
  if (SDL_ConvertAudio(&converter) != 0) {
    return std::nullopt;
  }
  const auto converted_length = static_cast<std::size_t>(converter.len_cvt);
  Samples converted = carve_samples(converted_length);
  std::memcpy(converted.data, scratch.get(), converted_length);
  return make_sound(std::move(converted), static_cast<Uint32>(converted_length));
}

// Gives back the whole pages of [from, to): samples converted and not read
// again, in memory that stays allocated until its owner frees it. Returns
// where the pages given back end, to go on from there.
Uint8* give_back_pages(Uint8* from, Uint8* to) {
  static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(from) + page - 1) / page * page;
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(to) / page * page;
  if (first >= end) {
    return from;
  }
  madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
  return reinterpret_cast<Uint8*>(end);
}

// Puts the samples into the stream a mixer buffer's frames at a time, as
// SDL_mixer puts Vorbis: the stream flushes the end of the last piece only
// from its staging buffer, which a put of its size or more bypasses.
std::optional<Sound> convert_in_blocks(Uint8* samples, std::size_t length,
                                       const SDL_AudioSpec& spec, std::size_t frame_bytes) {
  auto conversion = start_conversion(spec.format, spec.channels, spec.freq, length / frame_bytes);
  if (!conversion) {
    return std::nullopt;
  }
  const std::size_t piece_bytes = buffer_frames * frame_bytes;
  Uint8* kept = samples;
  for (std::size_t at = 0; at < length;) {
    const std::size_t block_end = std::min(length, at + wav_block_bytes);
    for (; at < block_end; at += piece_bytes) {
      if (!convert_piece(*conversion, samples + at, std::min(piece_bytes, length - at))) {
        return std::nullopt;
      }
    }
    kept = give_back_pages(kept, samples + std::min(at, length));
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
  const std::size_t frame_bytes = SDL_AUDIO_BITSIZE(spec.format) / 8 * spec.channels;
  if (frame_bytes == 0) {
    return std::nullopt;
  }
  const std::size_t whole_frames = length - length % frame_bytes;
  return whole_frames <= wav_block_bytes ? convert_whole(data, whole_frames, spec)
                                         : convert_in_blocks(data, whole_frames, spec, frame_bytes);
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
std::optional<Sound> decode_vorbis(const std::string& path) {
  OggVorbis_File vorbis;
  if (ov_fopen(path.c_str(), &vorbis) != 0) {
    return std::nullopt;
  }
  const std::unique_ptr<OggVorbis_File, int (*)(OggVorbis_File*)> closer(&vorbis, ov_clear);
  const vorbis_info* info = ov_info(&vorbis, -1);
  const ogg_int64_t frames = ov_pcm_total(&vorbis, -1);
  std::error_code unreadable;
  const std::uintmax_t file_bytes = std::filesystem::file_size(path, unreadable);
  // A chained stream may change its format midway; SDL_mixer handles those.
  if (ov_streams(&vorbis) != 1 || info == nullptr || frames <= 0 || unreadable ||
      static_cast<std::uintmax_t>(frames) > file_bytes * most_frames_per_byte) {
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

std::optional<Sound> decode_by_kind(const std::string& path) {
  // Told apart by their first bytes, as SDL_mixer tells them.
  std::array<char, 4> magic{};
  std::ifstream file(path, std::ios::binary);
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

}  // namespace

void open_mixer() {
  Mix_Init(MIX_INIT_OGG);
  if (Mix_OpenAudioDevice(mixer_frequency, mixer_format, mixer_channels, buffer_frames, nullptr,
                          0) != 0) {
    throw std::runtime_error(std::string("cannot open the audio mixer: ") + Mix_GetError());
  }
  Mix_AllocateChannels(channel_count);
  Mix_ReserveChannels(0);
}

void close_mixer() {
  stop_music();
  if (music != nullptr) {
    Mix_FreeMusic(music);
    music = nullptr;
  }
  Mix_CloseAudio();
  Mix_Quit();
}

std::optional<Sound> decode_sound(const std::string& path) {
  std::optional<Sound> sound;
  try {
    sound = decode_by_kind(path);
  } catch (const std::bad_alloc&) {
    return std::nullopt;  // SDL_mixer, taking memory as it decodes, may still load it
  }
  if (sound) {
    remember_decoded(path, *sound);
  }
  return sound;
}

std::size_t sample_memory_bytes() { return mapped_sample_bytes; }

void begin_decoding_thread() { setpriority(PRIO_PROCESS, 0, helper_niceness); }

void end_decoding_thread() { SDL_TLSCleanup(); }

Sound load_with_sdl_mixer(const std::string& path) {
  choose_converters();
  Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
  if (chunk == nullptr) {
    throw std::runtime_error("cannot load sound " + path + ": " + Mix_GetError());
  }
  return Sound(chunk, Mix_FreeChunk);
}

Sound load_sound(const std::string& path) {
  if (auto sound = decode_sound(path)) {
    return std::move(*sound);
  }
  return load_with_sdl_mixer(path);
}

int play_sound(const Sound& sound, int channel) {
  if (!sound) {
    return -1;
  }
  return Mix_PlayChannel(channel, sound.get(), 0);
}

void stop_all_channels() { Mix_HaltChannel(-1); }

bool any_channel_playing() { return Mix_Playing(-1) > 0; }

double sound_length_seconds(const Sound& sound) {
  int frequency = 0;
  Uint16 format = 0;
  int channels = 0;
  if (!sound || Mix_QuerySpec(&frequency, &format, &channels) == 0) {
    return 0.0;
  }
  const int frame_bytes = (SDL_AUDIO_BITSIZE(format) / 8) * channels;
  return static_cast<double>(sound->alen) / frame_bytes / frequency;
}

bool music_started() { return Mix_PlayingMusic() != 0; }

bool start_music(const std::string& path, int volume) {
  if (music != nullptr) {
    Mix_FreeMusic(music);
  }
  // Played from the samples the sound bank already holds where it can, so
  // the menu does not decode Vorbis all the while it waits for a key.
  const Sound decoded = SDL_BYTEORDER == SDL_LIL_ENDIAN ? decoded_file(path) : nullptr;
  SDL_RWops* in_memory = decoded ? open_memory_wav(decoded) : nullptr;
  music = in_memory != nullptr ? Mix_LoadMUS_RW(in_memory, 1) : Mix_LoadMUS(path.c_str());
  if (music == nullptr) {
    return false;
  }
  Mix_VolumeMusic(volume);
  return Mix_PlayMusic(music, -1) == 0;
}

void pause_music() { Mix_PauseMusic(); }
void resume_music() { Mix_ResumeMusic(); }
void stop_music() { Mix_HaltMusic(); }
bool music_paused() { return Mix_PausedMusic() != 0; }

}  // namespace liborvellegames::platform
