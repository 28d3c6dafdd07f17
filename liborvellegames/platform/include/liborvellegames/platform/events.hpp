// SPDX-License-Identifier: GPL-3.0-or-later
// Keyboard events from the window, behind a seam so screens can be driven by
// a script in tests and by SDL in the game.
#pragma once

#include <functional>
#include <optional>

namespace liborvellegames::platform {

// The keys that screens tell apart. Everything else, modifier keys, the
// keypad and the 0 key included, is `other`.
enum class Key {
  other,
  escape,
  enter,  // the main keyboard's Return; the keypad's Enter is `other`
  space,
  up,
  down,
  left,
  right,
  c,
  t,
  digit_1,
  digit_2,
  digit_3,
  digit_4,
  digit_5,
  digit_6,
  digit_7,
  digit_8,
  digit_9,
};

// One event from the queue. Screens act on key presses and pass over every
// other event (releases, mouse, window events, the close request).
struct Event {
  bool key_press = false;
  Key key = Key::other;
};

// The key for an SDL key code.
Key key_from_keycode(int keycode);

// 1 to 9 for a digit key of the main row, 0 for any other key.
int digit_of(Key key);

// Blocks until the next event.
Event wait_event();

// The next event, or nothing when none arrives within `milliseconds`.
std::optional<Event> wait_event_timeout(int milliseconds);

// Drops every queued event, including key presses the window system has
// not handed over yet.
void discard_events();

// Where events come from. An empty source means SDL's queue.
struct EventSource {
  std::function<Event()> wait;
  std::function<std::optional<Event>(int milliseconds)> wait_timeout;
  std::function<void()> discard;
};

void set_event_source(EventSource source);

// From now on, under X11, a key that was already down when the window got
// the focus gives no key press, however SDL reports it; its release and the
// next press count as ever. Call before the window opens.
void ignore_keys_held_at_focus();

// Drops everything in SDL's queue but key presses, so a key pressed while
// start-up was busy is the first event the first screen takes, ahead of the
// window's own opening events.
void keep_only_key_presses();

}  // namespace liborvellegames::platform
