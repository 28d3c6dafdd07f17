// SPDX-License-Identifier: GPL-3.0-or-later
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <liborvellegames/platform/audio.hpp>
#include <new>
#include <stdexcept>
#include <utility>

#include "freed_heap.hpp"
#include "memory_wav.hpp"
#include "mixer_format.hpp"
#include "sample_conversion.hpp"
#include "sample_memory.hpp"
#include "sound_decoding.hpp"
#include "thread_priority.hpp"

namespace liborvellegames {

SoundData::SoundData(Mix_Chunk* loaded, std::function<void(Mix_Chunk*)> freeing)
    : chunk(loaded), free(std::move(freeing)) {}

SoundData::~SoundData() { free(chunk); }

}  // namespace liborvellegames

namespace liborvellegames::platform {
namespace {

Mix_Music* music = nullptr;

// Mix_SetPanning's loudness of a side played as recorded.
constexpr Uint8 max_panning = 255;

struct ChannelState {
  std::uint32_t started = 0;  // sounds started on it so far
  ChannelLevels levels;
};
std::array<ChannelState, channel_count> channels;

double level_of(double value) { return std::isnan(value) ? 1.0 : std::clamp(value, 0.0, 1.0); }

// Puts `loaded` (nothing when it did not load) in place of the music there
// was, and plays it looping.
bool play_music(Mix_Music* loaded, int volume) {
  if (music != nullptr) {
    Mix_FreeMusic(music);
  }
  music = loaded;
  if (music == nullptr) {
    return false;
  }
  Mix_VolumeMusic(volume);
  return Mix_PlayMusic(music, -1) == 0;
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
  // New channels play at full volume in the middle; the counts go on, so a
  // handle from before stays stale.
  for (auto& channel : channels) {
    channel.levels = {};
  }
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
  try {
    return decode_sound_file(path);
  } catch (const std::bad_alloc&) {
    return std::nullopt;  // SDL_mixer, taking memory as it decodes, may still load it
  }
}

std::size_t sample_memory_bytes() { return mapped_sample_bytes(); }

void begin_decoding_thread() { lower_this_thread_priority(); }

void end_decoding_thread() {
  SDL_TLSCleanup();
  give_back_freed_heap();
}

Sound load_with_sdl_mixer(const std::string& path) {
  choose_converters();
  // Opened here: SDL_mixer's own opener would report a file it cannot open
  // only as a null source.
  SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
  if (file == nullptr) {
    throw std::runtime_error("cannot load sound " + path + ": " + SDL_GetError());
  }
  Mix_Chunk* chunk = Mix_LoadWAV_RW(file, 1);
  if (chunk == nullptr) {
    throw std::runtime_error("cannot load sound " + path + ": " + Mix_GetError());
  }
  return std::make_shared<SoundData>(chunk, Mix_FreeChunk);
}

Sound load_sound(const std::string& path) {
  if (auto sound = decode_sound(path)) {
    return std::move(*sound);
  }
  return load_with_sdl_mixer(path);
}

int play_sound(const Sound& sound, int channel, const ChannelLevels& levels, bool loop) {
  if (!sound) {
    return -1;
  }
  // The free channel is chosen here, as SDL_mixer would, so that its levels
  // are set before the sound is heard.
  for (int free = 0; channel < 0 && free < channel_count; ++free) {
    if (Mix_Playing(free) == 0) {
      channel = free;
    }
  }
  if (channel < 0 || channel >= channel_count) {
    return -1;
  }
  if (channels[channel].levels != levels) {
    Mix_HaltChannel(channel);
    set_channel_levels(channel, levels);
  }
  const int started = Mix_PlayChannel(channel, sound->chunk, loop ? -1 : 0);
  if (started >= 0) {
    ++channels[channel].started;
  }
  return started;
}

ChannelLevels channel_levels(int channel) {
  if (channel < 0 || channel >= channel_count) {
    return {};
  }
  const ChannelLevels& levels = channels[channel].levels;
  return {.volume = level_of(levels.volume),
          .left = level_of(levels.left),
          .right = level_of(levels.right)};
}

std::uint32_t sounds_started_on(int channel) {
  return channel >= 0 && channel < channel_count ? channels[channel].started : 0;
}

bool channel_playing(int channel) {
  return channel >= 0 && channel < channel_count && Mix_Playing(channel) != 0;
}

void stop_channel(int channel) {
  if (channel >= 0 && channel < channel_count) {
    Mix_HaltChannel(channel);
  }
}

void set_channel_levels(int channel, const ChannelLevels& levels) {
  if (channel < 0 || channel >= channel_count) {
    return;
  }
  ChannelLevels& now = channels[channel].levels;
  if (levels.volume != now.volume) {
    Mix_Volume(channel, static_cast<int>(std::lround(level_of(levels.volume) * MIX_MAX_VOLUME)));
  }
  // Both sides at full take the panning effect away: no work in the mixer.
  if (levels.left != now.left || levels.right != now.right) {
    Mix_SetPanning(channel, static_cast<Uint8>(std::lround(level_of(levels.left) * max_panning)),
                   static_cast<Uint8>(std::lround(level_of(levels.right) * max_panning)));
  }
  now = levels;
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
  return static_cast<double>(sound->chunk->alen) / frameBytes / frequency;
}

bool music_started() { return Mix_PlayingMusic() != 0; }

bool start_music(const std::string& path, int volume) {
  return play_music(Mix_LoadMUS(path.c_str()), volume);
}

// The samples are read as a WAV file, whose samples are little-endian.
bool start_music(const Sound& sound, int volume) {
  if (!sound || SDL_BYTEORDER != SDL_LIL_ENDIAN) {
    return false;
  }
  SDL_RWops* inMemory = open_memory_wav(sound);
  return inMemory != nullptr && play_music(Mix_LoadMUS_RW(inMemory, 1), volume);
}

void set_sound_effects_volume(double volume) {
  Mix_MasterVolume(static_cast<int>(std::lround(level_of(volume) * MIX_MAX_VOLUME)));
}

void set_music_volume(int volume) { Mix_VolumeMusic(volume); }

void pause_music() { Mix_PauseMusic(); }
// Resuming takes the mixer's lock, which waits for the mix in progress: a
// move in the menu, where the music plays already, would wait before it speaks.
void resume_music() {
  if (Mix_PausedMusic() != 0) {
    Mix_ResumeMusic();
  }
}
void stop_music() { Mix_HaltMusic(); }
bool music_paused() { return Mix_PausedMusic() != 0; }

}  // namespace liborvellegames::platform
