// SPDX-License-Identifier: GPL-3.0-or-later
#include "music.hpp"

#include <liborvellegames/liborvellegames.hpp>
#include <liborvellegames/platform/audio.hpp>
#include <string>

#include "data_paths.hpp"

namespace liborvellegames {
namespace {

// 0.75 of full volume on SDL_mixer's scale of 0 to 128.
constexpr int menu_music_volume = 96;

}  // namespace

namespace detail {

void play_menu_music() {
  if (platform::music_started()) {
    platform::resume_music();
  } else {
    // Without the music file the menu still works, only silently.
    platform::start_music(menu_music_file, menu_music_volume);
  }
}

void resume_menu_music() { platform::resume_music(); }

}  // namespace detail

void pause_menu_music() { platform::pause_music(); }

}  // namespace liborvellegames
