// SPDX-License-Identifier: GPL-3.0-or-later
// The keys a game can ask about, and their names for the player.
#include <liborvellegames/keys.hpp>
#include <liborvellegames/liborvellegames.hpp>
#include <liborvellegames/platform/events.hpp>
#include <string>

#include "translation.hpp"

namespace liborvellegames {
namespace {

// Where a key is one of a run (A to Z, F1 to F12), its place in that run.
int place_in(Key key, Key first) { return static_cast<int>(key) - static_cast<int>(first); }

}  // namespace

bool key_held(Key key) { return platform::key_held(key); }

std::string key_name(Key key) {
  if (key >= Key::a && key <= Key::z) {
    return std::string(1, static_cast<char>('A' + place_in(key, Key::a)));
  }
  if (key >= Key::digit_0 && key <= Key::digit_9) {
    return std::to_string(place_in(key, Key::digit_0));
  }
  if (key >= Key::keypad_0 && key <= Key::keypad_9) {
    // TRANSLATORS: a key of the numeric keypad; %s is its digit.
    return fill_in(detail::translated("Keypad %s"), {std::to_string(place_in(key, Key::keypad_0))});
  }
  if (key >= Key::f1 && key <= Key::f12) {
    return "F" + std::to_string(place_in(key, Key::f1) + 1);
  }
  // TRANSLATORS: the names of keys, as a game says them.
  switch (key) {
    case Key::escape: return detail::translated("Escape");
    case Key::enter: return detail::translated("Enter");
    case Key::space: return detail::translated("Space");
    case Key::up: return detail::translated("Up arrow");
    case Key::down: return detail::translated("Down arrow");
    case Key::left: return detail::translated("Left arrow");
    case Key::right: return detail::translated("Right arrow");
    case Key::keypad_enter: return detail::translated("Keypad Enter");
    case Key::tab: return detail::translated("Tab");
    case Key::backspace: return detail::translated("Backspace");
    case Key::home: return detail::translated("Home");
    case Key::end: return detail::translated("End");
    case Key::page_up: return detail::translated("Page Up");
    case Key::page_down: return detail::translated("Page Down");
    case Key::shift: return detail::translated("Shift");
    case Key::control: return detail::translated("Control");
    case Key::alt: return detail::translated("Alt");
    default: return detail::translated("Other key");
  }
}

}  // namespace liborvellegames
