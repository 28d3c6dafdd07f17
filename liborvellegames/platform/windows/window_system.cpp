// SPDX-License-Identifier: GPL-3.0-or-later
// SDL's Windows video driver needs nothing of the system's own here: it reads
// no table at its start, and there is no connection to a display server to
// lose.
#include "window_system.hpp"

#include <SDL.h>

namespace liborvellegames::platform {

bool start_video_and_events() { return SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0; }

void prepare_window_system(std::string_view /*driver*/, void (* /*lost*/)()) {}

}  // namespace liborvellegames::platform
