// SPDX-License-Identifier: GPL-3.0-or-later
// The player's braille display, a second output beside the speech.
#pragma once

#include <functional>
#include <string>

namespace liborvellegames::platform {

// A braille display as the library writes to it. Both members may be empty:
// a system without a display shows nothing.
struct BrailleDisplay {
  // Shows `text` (UTF-8, no control characters) with the display's cursor on
  // cell `cursorCell`, counted from 1; 0 shows no cursor. Returns at once:
  // the display follows in the background, the latest text winning.
  std::function<void(const std::string& text, int cursorCell)> show;
  // Gives the display back to whatever showed before the game, and lets go
  // of it.
  std::function<void()> close;
};

// This system's braille display. Reaching it (and reaching it again after
// it went away) happens in the background, so it never holds a key; where
// there is none, what is shown goes nowhere and nothing is reported.
BrailleDisplay open_braille_display();

}  // namespace liborvellegames::platform
