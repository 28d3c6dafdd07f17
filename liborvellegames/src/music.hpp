// SPDX-License-Identifier: GPL-3.0-or-later
// The menu music: one looping track that plays while a menu is open and is
// paused by every other screen. Only exit_game() stops it.
#pragma once

#include <liborvellegames/sound.hpp>

namespace liborvellegames::detail {

// Takes the bank's menu music for the first menu to play; without one there,
// that menu loads the music's file.
void use_menu_music_of(const SoundBank& bank);

// Resumes the music when it has been started, paused or not; otherwise
// starts it.
void play_menu_music();

// The music stream's volume, 0 to 128, at the music group's volume.
int music_stream_volume();

// Resumes the music where it was paused.
void resume_menu_music();

// Stops the music for good and lets go of the bank's, before the mixer
// closes.
void stop_menu_music();

}  // namespace liborvellegames::detail
