// SPDX-License-Identifier: GPL-3.0-or-later
// The keys and events a game's screens tell apart. The platform hands these
// over, whatever its keyboard and window system call them.
#pragma once

namespace liborvellegames {

/// A key of the keyboard, by what it types or is labelled: the letters follow
/// the player's keyboard layout. Both Shift keys are `shift`, both Control
/// keys `control`, both Alt keys (AltGr among them) `alt`. Every other key is
/// `other`. key_name() gives each a name to speak.
enum class Key {
  other,
  escape,
  enter,  // the main keyboard's Return; the keypad's Enter is `keypad_enter`
  space,
  up,
  down,
  left,
  right,
  // The main row's digits.
  digit_0,
  digit_1,
  digit_2,
  digit_3,
  digit_4,
  digit_5,
  digit_6,
  digit_7,
  digit_8,
  digit_9,
  a,
  b,
  c,
  d,
  e,
  f,
  g,
  h,
  i,
  j,
  k,
  l,
  m,
  n,
  o,
  p,
  q,
  r,
  s,
  t,
  u,
  v,
  w,
  x,
  y,
  z,
  keypad_0,
  keypad_1,
  keypad_2,
  keypad_3,
  keypad_4,
  keypad_5,
  keypad_6,
  keypad_7,
  keypad_8,
  keypad_9,
  keypad_enter,
  f1,
  f2,
  f3,
  f4,
  f5,
  f6,
  f7,
  f8,
  f9,
  f10,
  f11,
  f12,
  tab,
  backspace,
  home,
  end,
  page_up,
  page_down,
  shift,
  control,
  alt,
};

/// The modifier keys held when a key went down or up.
struct Modifiers {
  bool shift = false;    ///< either Shift key
  bool control = false;  ///< either Control key
  bool alt = false;      ///< either Alt key, or AltGr
};

/// One event from the queue: a key going down (`keyPress`) or up
/// (`keyRelease`), or another event (mouse, window, the close request), which
/// is neither. A key held down gives one press: there is no key repeat.
struct Event {
  bool keyPress = false;     ///< a key went down (not a release, nor another event)
  Key key = Key::other;      ///< which key, for a key press or release
  bool keyRelease = false;   ///< a key went up
  Modifiers modifiers = {};  ///< held at the press or release
};

/// 1 to 9 for a digit key of the main row, 0 for any other key (`digit_0`
/// among them).
constexpr int digit_of(Key key) {
  if (key < Key::digit_1 || key > Key::digit_9) {
    return 0;
  }
  return static_cast<int>(key) - static_cast<int>(Key::digit_1) + 1;
}

}  // namespace liborvellegames
