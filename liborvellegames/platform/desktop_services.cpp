// SPDX-License-Identifier: GPL-3.0-or-later
// The clipboard, sleeping and waiting for events as a desktop program has
// them; a page has its own (web/).
#include <SDL.h>

#include <chrono>
#include <liborvellegames/platform/desktop.hpp>
#include <thread>

#include "event_wait.hpp"

namespace liborvellegames::platform {

bool set_clipboard_text(const std::string& text) { return SDL_SetClipboardText(text.c_str()) == 0; }

void sleep_seconds(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

bool wait_for_sdl_event(SDL_Event& event, int milliseconds) {
  return SDL_WaitEventTimeout(&event, milliseconds) != 0;
}

}  // namespace liborvellegames::platform
