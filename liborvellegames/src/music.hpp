// SPDX-License-Identifier: GPL-3.0-or-later
// The menu music: one looping track that plays while a menu is open and is
// paused by every other screen. Only exit_game() stops it.
#pragma once

namespace liborvellegames::detail {

// Resumes the music when it has been started, paused or not; otherwise
// loads and starts it.
void play_menu_music();

// Resumes the music where it was paused.
void resume_menu_music();

}  // namespace liborvellegames::detail
