// SPDX-License-Identifier: GPL-3.0-or-later
// Windows has no braille service of its own that a program writes to: the
// player's display belongs to the screen reader, which shows what the game
// speaks through it (NVDA's braille messages). The library's own display is
// none here.
#include <liborvellegames/platform/braille_display.hpp>

namespace liborvellegames::platform {

BrailleDisplay open_braille_display() { return {}; }

}  // namespace liborvellegames::platform
