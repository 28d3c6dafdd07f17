// SPDX-License-Identifier: GPL-3.0-or-later
#include <SDL.h>
#include <SDL_mixer.h>

#include <filesystem>
#include <liborvellegames/platform/audio.hpp>
#include <liborvellegames/platform/file_names.hpp>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>

#include "memory_wav.hpp"
#include "mixer_format.hpp"
#include "sample_conversion.hpp"
#include "sample_memory.hpp"
#include "sound_decoding.hpp"
#include "thread_priority.hpp"

namespace liborvellegames::platform {
namespace {

Mix_Music* music = nullptr;

// Sounds decoded so far, by file, so the music can play from samples already
// in memory instead of decoding its file again all the while it plays.
std::mutex decodedFilesLock;
std::map<std::filesystem::path, std::weak_ptr<Mix_Chunk>> decodedFiles;

void remember_decoded(const std::string& path, const Sound& sound) {
  const std::lock_guard lock(decodedFilesLock);
  std::erase_if(decodedFiles, [](const auto& file) { return file.second.expired(); });
  decodedFiles[path_from_utf8(path).lexically_normal()] = sound;
}

Sound decoded_file(const std::string& path) {
  const std::lock_guard lock(decodedFilesLock);
  const auto found = decodedFiles.find(path_from_utf8(path).lexically_normal());
  return found == decodedFiles.end() ? nullptr : found->second.lock();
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
    sound = decode_sound_file(path);
  } catch (const std::bad_alloc&) {
    return std::nullopt;  // SDL_mixer, taking memory as it decodes, may still load it
  }
  if (sound) {
    remember_decoded(path, *sound);
  }
  return sound;
}

std::size_t sample_memory_bytes() { return mapped_sample_bytes(); }

void begin_decoding_thread() { lower_this_thread_priority(); }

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
  const int frameBytes = (SDL_AUDIO_BITSIZE(format) / 8) * channels;
  return static_cast<double>(sound->alen) / frameBytes / frequency;
}

bool music_started() { return Mix_PlayingMusic() != 0; }

bool start_music(const std::string& path, int volume) {
  if (music != nullptr) {
    Mix_FreeMusic(music);
  }
  // Played from the samples the sound bank already holds where it can, so
  // the menu does not decode Vorbis all the while it waits for a key.
  const Sound decoded = SDL_BYTEORDER == SDL_LIL_ENDIAN ? decoded_file(path) : nullptr;
  SDL_RWops* inMemory = decoded ? open_memory_wav(decoded) : nullptr;
  music = inMemory != nullptr ? Mix_LoadMUS_RW(inMemory, 1) : Mix_LoadMUS(path.c_str());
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
