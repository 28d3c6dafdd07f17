#include <SDL.h>
#include <SDL_mixer.h>

#include <liborvellegames/platform/audio.hpp>
#include <stdexcept>

namespace liborvellegames::platform {
namespace {

Mix_Music* music = nullptr;

}  // namespace

// A short buffer keeps a key's sound close to the key press.
constexpr int buffer_frames = 1024;

void open_mixer() {
  Mix_Init(MIX_INIT_OGG);
  if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, MIX_DEFAULT_CHANNELS,
                    buffer_frames) != 0) {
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

Sound load_sound(const std::string& path) {
  Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
  if (chunk == nullptr) {
    throw std::runtime_error("cannot load sound " + path + ": " + Mix_GetError());
  }
  return Sound(chunk, Mix_FreeChunk);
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
  music = Mix_LoadMUS(path.c_str());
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
