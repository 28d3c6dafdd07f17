// SPDX-License-Identifier: GPL-3.0-or-later
// The window that holds the keyboard focus, and SDL's start and end.
#pragma once

#include <string>

namespace liborvellegames::platform {

// Starts SDL (video, audio, events) and opens a blank window of
// `width` x `height` with `title` as its caption. Throws std::runtime_error
// when SDL or the window cannot start.
void open_window(const std::string& title, int width, int height);

// Closes the window and shuts SDL down; nothing of SDL is usable afterwards.
void shut_down_sdl();

}  // namespace liborvellegames::platform
