// SPDX-License-Identifier: GPL-3.0-or-later
#include "list_screen.hpp"

#include <liborvellegames/liborvellegames.hpp>

#include "services.hpp"

namespace liborvellegames::detail {

std::string run_list_screen(const ListScreen& screen) {
  std::vector<std::string> spokenEntries = screen.spokenEntries;
  const std::size_t last = spokenEntries.size() - 1;
  std::size_t i = 0;
  constexpr std::size_t none = static_cast<std::size_t>(-1);
  std::size_t j = none;  // the entry spoken last; `none` makes the current one speak again
  for (;;) {
    if (i != j) {
      speak(spokenEntries[i]);
      j = i;
    }
    const Event event = wait_event();
    if (event.keyPress) {
      switch (event.key) {
        case Key::escape: return screen.escape();
        case Key::down:
          if (i < last) {
            ++i;
            screen.moved(i);
          }
          break;
        case Key::up:
          if (i > 0) {
            --i;
            screen.moved(i);
          }
          break;
        case Key::left:
        case Key::right:
          if (screen.adjust) {
            spokenEntries[i] = screen.adjust(i, event.key == Key::left ? -1 : 1);
            j = none;
          }
          break;
        case Key::enter: {
          const EnterResult result = screen.enter(i);
          if (result.leave) {
            return *result.leave;
          }
          if (result.speakAgain) {
            j = none;
          }
          // Straight back to speaking: nothing is discarded after Enter.
          continue;
        }
        default: break;
      }
    }
    discard_and_pause();
  }
}

void discard_and_pause() {
  // Keys pressed while the screen was busy are dropped, not acted on.
  discard_events();
  sleep_seconds(0.001);
}

}  // namespace liborvellegames::detail
