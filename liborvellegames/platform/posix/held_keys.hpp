// SPDX-License-Identifier: GPL-3.0-or-later
// Keys held down as the window gets the focus, under X11.
#pragma once

namespace liborvellegames::platform {

// From now on, under X11, a key that was already down when the window got
// the focus gives no key press, however SDL reports it; its release and the
// next press count as ever. Call before the window opens.
void ignore_keys_held_at_focus();

}  // namespace liborvellegames::platform
