// SPDX-License-Identifier: GPL-3.0-or-later
// In a page the screen reader shows the live region on the braille display
// itself; the library shows nothing of its own.
#include <liborvellegames/platform/braille_display.hpp>

namespace liborvellegames::platform {

BrailleDisplay open_braille_display() { return {}; }

}  // namespace liborvellegames::platform
