// SPDX-License-Identifier: GPL-3.0-or-later
// The keys and events a game's screens tell apart. The platform hands these
// over, whatever its keyboard and window system call them.
#pragma once

namespace liborvellegames {

/// Everything else, modifier keys, the keypad and the 0 key included, is
/// `other`.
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

/// One event from the queue. Screens act on key presses and pass over every
/// other event (releases, mouse, window events, the close request).
struct Event {
  bool keyPress = false;  ///< a key went down (not a release, nor another event)
  Key key = Key::other;   ///< which key, for a key press
};

/// 1 to 9 for a digit key of the main row, 0 for any other key.
constexpr int digit_of(Key key) {
  if (key < Key::digit_1 || key > Key::digit_9) {
    return 0;
  }
  return static_cast<int>(key) - static_cast<int>(Key::digit_1) + 1;
}

}  // namespace liborvellegames
