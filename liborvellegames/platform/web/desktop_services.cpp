// SPDX-License-Identifier: GPL-3.0-or-later
// The page's clipboard, sleeping and waiting for events. Sleeping hands the
// browser its turn (the blocking loops run under Asyncify).
#include <SDL.h>
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <liborvellegames/platform/desktop.hpp>

#include "event_wait.hpp"

namespace liborvellegames::platform {
namespace {

// The browser refuses without a user activation or permission; a key just
// pressed counts as one.
// clang-format off
EM_ASYNC_JS(int, write_clipboard, (const char* text), {
  try {
    await navigator.clipboard.writeText(UTF8ToString(text));
    return 1;
  } catch (refused) {
    return 0;
  }
});

// Sleeps up to `milliseconds`, and less when a key goes down or up: the
// game wakes as soon as the browser has handed SDL the key, not at the
// browser's next timer, which it stretches to 4 ms in a loop of short ones.
EM_ASYNC_JS(void, sleep_until_key, (int milliseconds), {
  await new Promise((resolve) => {
    const wake = () => {
      clearTimeout(timer);
      removeEventListener("keydown", onKey);
      removeEventListener("keyup", onKey);
      resolve();
    };
    // After the key's event has reached every listener, SDL's among them.
    const onKey = () => setTimeout(wake, 0);
    const timer = setTimeout(wake, milliseconds);
    addEventListener("keydown", onKey);
    addEventListener("keyup", onKey);
  });
});
// clang-format on

// SDL's own wait looks again each millisecond for events other than keys.
constexpr int event_check_milliseconds = 1;

}  // namespace

bool set_clipboard_text(const std::string& text) { return write_clipboard(text.c_str()) != 0; }

void sleep_seconds(double seconds) {
  emscripten_sleep(static_cast<unsigned>(std::lround(std::max(0.0, seconds) * 1000)));
}

bool wait_for_sdl_event(SDL_Event& event, int milliseconds) {
  const Uint32 start = SDL_GetTicks();
  for (;;) {
    if (SDL_PollEvent(&event) != 0) {
      return true;
    }
    const int left = milliseconds - static_cast<int>(SDL_GetTicks() - start);
    if (milliseconds >= 0 && left <= 0) {
      return false;
    }
    sleep_until_key(milliseconds < 0 ? event_check_milliseconds
                                     : std::min(left, event_check_milliseconds));
  }
}

}  // namespace liborvellegames::platform
