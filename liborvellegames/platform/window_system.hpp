// SPDX-License-Identifier: GPL-3.0-or-later
// What the window system SDL runs on needs of the system's own code.
#pragma once

#include <string_view>

namespace liborvellegames::platform {

// Starts SDL's video and events, leaving out what the window system would
// load at that start that the game has no use for. False when SDL cannot
// start them.
bool start_video_and_events();

// Readies the window system behind SDL's video driver `driver` before the
// window opens: when the connection to it is lost, `lost` runs and the
// program ends with status 1; and a key already down as the window gets the
// focus gives no key press, where the window system reports one.
void prepare_window_system(std::string_view driver, void (*lost)());

// What the window system's handler runs when the connection is lost: the
// notice and last word of set_display_lost_handler(), as they fit the
// thread that noticed; the handler ends the program after it.
void end_on_lost_display();

}  // namespace liborvellegames::platform
