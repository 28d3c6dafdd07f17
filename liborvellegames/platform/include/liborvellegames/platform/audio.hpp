// SPDX-License-Identifier: GPL-3.0-or-later
// The mixer: 32 sound channels and one music stream, through SDL_mixer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <liborvellegames/sound.hpp>
#include <optional>
#include <string>

struct Mix_Chunk;

namespace liborvellegames {

// A sound as the mixer plays it, freed with the last Sound that shares it.
struct SoundData {
  Mix_Chunk* chunk = nullptr;
  std::function<void(Mix_Chunk*)> free;
  SoundData(Mix_Chunk* loaded, std::function<void(Mix_Chunk*)> freeing);
  ~SoundData();
  SoundData(const SoundData&) = delete;
  SoundData& operator=(const SoundData&) = delete;
};

}  // namespace liborvellegames

namespace liborvellegames::platform {

inline constexpr int channel_count = 32;

// Opens the mixer with its default format, whatever the device plays (SDL
// converts for the device), and allocates the channels, none reserved.
// Throws std::runtime_error on failure.
void open_mixer();

// Stops the music, frees it and closes the mixer.
void close_mixer();

// Decodes an Ogg Vorbis or WAV file into the mixer's format without
// SDL_mixer: safe on any thread, before the mixer is open too. Returns
// nothing for a file it leaves to SDL_mixer: another format under a sound's
// name, a chained Vorbis stream, a Vorbis stream claiming more frames than
// its file can hold, a file too large for the memory left, or a file it
// cannot read or finds damaged. Gives SDL_mixer's loader's very samples,
// but for WAV files over 1 MiB of samples at another rate than the mixer's,
// which it resamples in pieces to keep the memory down.
std::optional<Sound> decode_sound(const std::string& path);

// Bytes of memory held now for decoded samples, in the blocks they are
// carved from: for tests and benchmarks to see it go back.
std::size_t sample_memory_bytes();

// A thread of our own that decodes sounds calls these: it yields the cores
// to the rest of start-up (the window system above all) when they are
// wanted, and at its end frees what SDL keeps for it (its error text).
void begin_decoding_thread();
void end_decoding_thread();

// Loads a file with SDL_mixer's own loader, which needs the mixer open and
// the main thread: for what decode_sound leaves to it. Throws
// std::runtime_error on failure.
Sound load_with_sdl_mixer(const std::string& path);

// Loads an Ogg Vorbis or WAV file: decode_sound, or else SDL_mixer's own
// loader. Throws std::runtime_error on failure.
Sound load_sound(const std::string& path);

// How loud a channel plays, 0 to 1 each: as a whole and on either side.
struct ChannelLevels {
  double volume = 1.0;
  double left = 1.0;
  double right = 1.0;
  bool operator==(const ChannelLevels&) const = default;
};

// Starts `sound` on `channel` (-1: the first free one) at `levels`, once or,
// with `loop`, until stopped. Returns the channel, or -1 when it did not
// start (all channels busy, or no sound).
int play_sound(const Sound& sound, int channel = -1, const ChannelLevels& levels = {},
               bool loop = false);

// How many sounds have started on `channel`: with the channel, it tells one
// sound that played there from the next.
std::uint32_t sounds_started_on(int channel);
bool channel_playing(int channel);
void stop_channel(int channel);
// Changes the levels of what plays on `channel` now.
void set_channel_levels(int channel, const ChannelLevels& levels);
// The levels `channel` plays at, clamped as the mixer takes them.
ChannelLevels channel_levels(int channel);

void stop_all_channels();
bool any_channel_playing();

// The sound's length in seconds, from its sample data and the mixer's format.
double sound_length_seconds(const Sound& sound);

// True from the music's first start until it is stopped, paused or not.
bool music_started();

// Loads `path` into the music stream, sets its volume (0 to 128) and plays
// it looping. Returns false when the file cannot be loaded or played.
bool start_music(const std::string& path, int volume);

// The same with a loaded sound's samples, read in place, so nothing is
// decoded all the while the music plays. Returns false, leaving the music
// as it was, where there are no samples or they cannot be read in place (on
// a big-endian machine); false also when they cannot be played.
bool start_music(const Sound& sound, int volume);

// The volume of every channel together, 0 to 1, over each channel's own.
void set_sound_effects_volume(double volume);
// The music's volume, 0 to 128.
void set_music_volume(int volume);

void pause_music();
void resume_music();
void stop_music();
bool music_paused();

}  // namespace liborvellegames::platform
