// SPDX-License-Identifier: GPL-3.0-or-later
// The shell opens the page in the user's browser and returns at once, so
// there is no launcher left running to watch.
#include "browser_launcher.hpp"

#include <SDL.h>

#include <liborvellegames/platform/desktop.hpp>

namespace liborvellegames::platform {

bool start_browser_launcher(const std::string& url) { return SDL_OpenURL(url.c_str()) == 0; }

bool browser_launcher_running() { return false; }

bool collect_ended_launchers() { return false; }

}  // namespace liborvellegames::platform
