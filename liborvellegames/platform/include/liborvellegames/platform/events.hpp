// SPDX-License-Identifier: GPL-3.0-or-later
// Keyboard events from the window, as the library's keys and events.
#pragma once

#include <liborvellegames/keys.hpp>
#include <optional>

namespace liborvellegames::platform {

// The key for an SDL key code.
Key key_from_keycode(int keycode);

// From now on notes which keys go down and up as SDL queues the events, for
// key_held(). Call once SDL's events have started.
void watch_held_keys();

// Whether `key` went down, and not up since, in the events queued so far.
bool key_held(Key key);

// Blocks until the next event in SDL's queue. While a browser launcher
// runs, it looks every so often whether the launcher has failed.
Event wait_event();

// The next event, or nothing when none arrives within `milliseconds`.
std::optional<Event> wait_event_timeout(int milliseconds);

// Drops every queued event, including key presses the window system has
// not handed over yet.
void discard_events();

// Drops everything in SDL's queue but key presses, so a key pressed while
// start-up was busy is the first event the first screen takes, ahead of the
// window's own opening events.
void keep_only_key_presses();

}  // namespace liborvellegames::platform
