// SPDX-License-Identifier: GPL-3.0-or-later
// The page is the window: SDL takes the keys from it, and it is never lost.
#include "window_system.hpp"

#include <SDL.h>

namespace liborvellegames::platform {

bool start_video_and_events() { return SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0; }

void prepare_window_system(std::string_view /*driver*/, void (* /*lost*/)()) {}

}  // namespace liborvellegames::platform
