// SPDX-License-Identifier: GPL-3.0-or-later
#include "music.hpp"

#include <cmath>
#include <liborvellegames/liborvellegames.hpp>
#include <liborvellegames/platform/audio.hpp>
#include <liborvellegames/platform/file_names.hpp>
#include <string>

#include "data_paths.hpp"
#include "library_state.hpp"

namespace liborvellegames {
namespace {

// 0.75 of full volume, at the music group's full volume, on SDL_mixer's
// scale of 0 to 128.
constexpr double menu_music_volume = 96.0;

}  // namespace

namespace detail {

void use_menu_music_of(const SoundBank& bank) {
  const auto music = bank.find(menu_music_sound);
  library_state().menuMusic = music == bank.end() ? nullptr : music->second;
}

void play_menu_music() {
  if (platform::music_started()) {
    platform::resume_music();
    return;
  }
  // Played from the samples the sound bank holds where it can, so the menu
  // does not decode Vorbis all the while it waits for a key. Without the
  // music file the menu still works, only silently.
  const int volume = music_stream_volume();
  if (!platform::start_music(library_state().menuMusic, volume)) {
    platform::start_music(platform::utf8_of(data_path(menu_music_file)), volume);
  }
}

int music_stream_volume() {
  return static_cast<int>(std::lround(menu_music_volume * group_volume(VolumeGroup::music)));
}

void resume_menu_music() { platform::resume_music(); }

void stop_menu_music() {
  platform::stop_music();
  library_state().menuMusic = nullptr;
}

}  // namespace detail

void pause_menu_music() { platform::pause_music(); }

}  // namespace liborvellegames
