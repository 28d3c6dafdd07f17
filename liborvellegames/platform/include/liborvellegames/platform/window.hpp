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

// What the program says when the connection to the window system is lost,
// before it ends with status 1: `notice` is printed; `lastWord` runs only
// where the loss is noticed on the thread that calls this, the game's main
// thread, to which the voices belong. Another thread's notice is printed
// alone: the window system may notice on any thread that talks to it.
void set_display_lost_handler(const std::string& notice, std::function<void()> lastWord);

// Closes the window and shuts SDL down; nothing of SDL is usable afterwards.
void shut_down_sdl();

}  // namespace liborvellegames::platform
