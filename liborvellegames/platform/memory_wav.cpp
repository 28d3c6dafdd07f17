// SPDX-License-Identifier: GPL-3.0-or-later
#include "memory_wav.hpp"

#include <SDL_mixer.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "mixer_format.hpp"

namespace liborvellegames::platform {
namespace {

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
  return static_cast<Sint64>(wav.header.size() + wav.samples->chunk->alen);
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
    const auto headerSize = static_cast<Sint64>(wav.header.size());
    const bool inHeader = wav.position < headerSize;
    const Uint8* from = inHeader ? wav.header.data() + wav.position
                                 : wav.samples->chunk->abuf + (wav.position - headerSize);
    const Sint64 piece = std::min(length - copied, inHeader ? headerSize - wav.position
                                                            : memory_wav_size(file) - wav.position);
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

}  // namespace

SDL_RWops* open_memory_wav(Sound samples) {
  constexpr Uint32 frame_bytes = 2 * mixer_channels;
  auto wav = std::make_unique<MemoryWav>();
  auto& header = wav->header;
  std::memcpy(header.data(), "RIFF", 4);
  put_little_endian(header, 4, 36 + samples->chunk->alen, 4);
  std::memcpy(header.data() + 8, "WAVEfmt ", 8);
  put_little_endian(header, 16, 16, 4);  // the format block's size
  put_little_endian(header, 20, 1, 2);   // plain PCM
  put_little_endian(header, 22, mixer_channels, 2);
  put_little_endian(header, 24, mixer_frequency, 4);
  put_little_endian(header, 28, mixer_frequency * frame_bytes, 4);
  put_little_endian(header, 32, frame_bytes, 2);
  put_little_endian(header, 34, 16, 2);  // bits per sample
  std::memcpy(header.data() + 36, "data", 4);
  put_little_endian(header, 40, samples->chunk->alen, 4);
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

}  // namespace liborvellegames::platform
