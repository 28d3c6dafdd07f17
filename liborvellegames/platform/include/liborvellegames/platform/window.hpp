// SPDX-License-Identifier: GPL-3.0-or-later
// The window that holds the keyboard focus, and SDL's start and end.
#pragma once

#include <functional>
#include <string>

namespace liborvellegames::platform {

// Starts SDL (video, audio, events) and opens a blank window of
// `width` x `height` with `title` as its caption. Throws std::runtime_error
// when SDL or the window cannot start, and when the only video driver SDL
// finds reads no keys (no desktop session) unless SDL_VIDEODRIVER names it.
void open_window(const std::string& title, int width, int height);

// What runs, on the main thread, when the connection to the window system
// is lost; the program then ends with status 1.
void set_display_lost_handler(std::function<void()> handler);

// Closes the window and shuts SDL down; nothing of SDL is usable afterwards.
void shut_down_sdl();

}  // namespace liborvellegames::platform
