// SPDX-License-Identifier: GPL-3.0-or-later
#include <SDL.h>

#include <liborvellegames/platform/desktop.hpp>
#include <liborvellegames/platform/events.hpp>
#include <stdexcept>
#include <string>

namespace liborvellegames::platform {
namespace {

// While a browser launcher runs, waits wake this often to hear how it ended:
// soon enough to tell the player, seldom enough to cost nothing.
constexpr int launcher_check_milliseconds = 250;

Event from_sdl(const SDL_Event& event) {
  if (event.type != SDL_KEYDOWN) {
    return {};
  }
  return {.keyPress = true, .key = key_from_keycode(event.key.keysym.sym)};
}

// A held key arrives as one press followed by repeats; a held key counts
// once, so repeats are not events at all for the screens.
bool is_repeat(const SDL_Event& event) {
  return event.type == SDL_KEYDOWN && event.key.repeat != 0;
}

}  // namespace

Event wait_event() {
  SDL_Event event;
  for (;;) {
    if (browser_launcher_running()) {
      if (SDL_WaitEventTimeout(&event, launcher_check_milliseconds) == 0) {
        report_browser_launcher_failure();
        continue;
      }
    } else if (SDL_WaitEvent(&event) == 0) {
      throw std::runtime_error(std::string("waiting for an event failed: ") + SDL_GetError());
    }
    if (!is_repeat(event)) {
      return from_sdl(event);
    }
  }
}

std::optional<Event> wait_event_timeout(int milliseconds) {
  SDL_Event event;
  const Uint32 deadline = SDL_GetTicks() + static_cast<Uint32>(milliseconds);
  for (;;) {
    const int remaining = static_cast<int>(deadline - SDL_GetTicks());
    if (SDL_WaitEventTimeout(&event, remaining > 0 ? remaining : 0) == 0) {
      return std::nullopt;
    }
    if (!is_repeat(event)) {
      return from_sdl(event);
    }
  }
}

void discard_events() {
  // Without the pump, key presses still waiting in the window system would
  // survive the flush and reach the screen later.
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

Key key_from_keycode(int keycode) {
  switch (keycode) {
    case SDLK_ESCAPE: return Key::escape;
    case SDLK_RETURN: return Key::enter;
    case SDLK_SPACE: return Key::space;
    case SDLK_UP: return Key::up;
    case SDLK_DOWN: return Key::down;
    case SDLK_LEFT: return Key::left;
    case SDLK_RIGHT: return Key::right;
    case SDLK_c: return Key::c;
    case SDLK_t: return Key::t;
    case SDLK_1: return Key::digit_1;
    case SDLK_2: return Key::digit_2;
    case SDLK_3: return Key::digit_3;
    case SDLK_4: return Key::digit_4;
    case SDLK_5: return Key::digit_5;
    case SDLK_6: return Key::digit_6;
    case SDLK_7: return Key::digit_7;
    case SDLK_8: return Key::digit_8;
    case SDLK_9: return Key::digit_9;
    default: return Key::other;
  }
}

void keep_only_key_presses() {
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_KEYDOWN - 1);
  SDL_FlushEvents(SDL_KEYDOWN + 1, SDL_LASTEVENT);
}

}  // namespace liborvellegames::platform
