// SPDX-License-Identifier: GPL-3.0-or-later
// Waiting for SDL's next event, as a desktop program waits and as a page does.
#pragma once

#include <SDL.h>

namespace liborvellegames::platform {

// Takes SDL's next event into `event`, waiting for it up to `milliseconds`
// (for ever when negative); false when none came in that time or waiting
// failed (SDL_GetError() says why).
bool wait_for_sdl_event(SDL_Event& event, int milliseconds);

}  // namespace liborvellegames::platform
