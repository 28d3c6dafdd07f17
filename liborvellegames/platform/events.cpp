// SPDX-License-Identifier: GPL-3.0-or-later
#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <liborvellegames/platform/desktop.hpp>
#include <liborvellegames/platform/events.hpp>
#include <stdexcept>
#include <string>

#include "event_wait.hpp"

namespace liborvellegames::platform {
namespace {

// While a browser launcher runs, waits wake this often to hear how it ended:
// soon enough to tell the player, seldom enough to cost nothing.
constexpr int launcher_check_milliseconds = 250;

struct KeyOfKeycode {
  SDL_Keycode keycode;
  Key key;
};

// Every key the library names, by SDL's key code; both keys of a modifier.
constexpr KeyOfKeycode keys_of_keycodes[] = {
    {SDLK_ESCAPE, Key::escape},
    {SDLK_RETURN, Key::enter},
    {SDLK_SPACE, Key::space},
    {SDLK_UP, Key::up},
    {SDLK_DOWN, Key::down},
    {SDLK_LEFT, Key::left},
    {SDLK_RIGHT, Key::right},
    {SDLK_0, Key::digit_0},
    {SDLK_1, Key::digit_1},
    {SDLK_2, Key::digit_2},
    {SDLK_3, Key::digit_3},
    {SDLK_4, Key::digit_4},
    {SDLK_5, Key::digit_5},
    {SDLK_6, Key::digit_6},
    {SDLK_7, Key::digit_7},
    {SDLK_8, Key::digit_8},
    {SDLK_9, Key::digit_9},
    {SDLK_a, Key::a},
    {SDLK_b, Key::b},
    {SDLK_c, Key::c},
    {SDLK_d, Key::d},
    {SDLK_e, Key::e},
    {SDLK_f, Key::f},
    {SDLK_g, Key::g},
    {SDLK_h, Key::h},
    {SDLK_i, Key::i},
    {SDLK_j, Key::j},
    {SDLK_k, Key::k},
    {SDLK_l, Key::l},
    {SDLK_m, Key::m},
    {SDLK_n, Key::n},
    {SDLK_o, Key::o},
    {SDLK_p, Key::p},
    {SDLK_q, Key::q},
    {SDLK_r, Key::r},
    {SDLK_s, Key::s},
    {SDLK_t, Key::t},
    {SDLK_u, Key::u},
    {SDLK_v, Key::v},
    {SDLK_w, Key::w},
    {SDLK_x, Key::x},
    {SDLK_y, Key::y},
    {SDLK_z, Key::z},
    {SDLK_KP_0, Key::keypad_0},
    {SDLK_KP_1, Key::keypad_1},
    {SDLK_KP_2, Key::keypad_2},
    {SDLK_KP_3, Key::keypad_3},
    {SDLK_KP_4, Key::keypad_4},
    {SDLK_KP_5, Key::keypad_5},
    {SDLK_KP_6, Key::keypad_6},
    {SDLK_KP_7, Key::keypad_7},
    {SDLK_KP_8, Key::keypad_8},
    {SDLK_KP_9, Key::keypad_9},
    {SDLK_KP_ENTER, Key::keypad_enter},
    {SDLK_F1, Key::f1},
    {SDLK_F2, Key::f2},
    {SDLK_F3, Key::f3},
    {SDLK_F4, Key::f4},
    {SDLK_F5, Key::f5},
    {SDLK_F6, Key::f6},
    {SDLK_F7, Key::f7},
    {SDLK_F8, Key::f8},
    {SDLK_F9, Key::f9},
    {SDLK_F10, Key::f10},
    {SDLK_F11, Key::f11},
    {SDLK_F12, Key::f12},
    {SDLK_TAB, Key::tab},
    {SDLK_BACKSPACE, Key::backspace},
    {SDLK_HOME, Key::home},
    {SDLK_END, Key::end},
    {SDLK_PAGEUP, Key::page_up},
    {SDLK_PAGEDOWN, Key::page_down},
    {SDLK_LSHIFT, Key::shift},
    {SDLK_RSHIFT, Key::shift},
    {SDLK_LCTRL, Key::control},
    {SDLK_RCTRL, Key::control},
    {SDLK_LALT, Key::alt},
    {SDLK_RALT, Key::alt},
    {SDLK_MODE, Key::alt},
};

// The key each physical key (by scan code) went down as, until it goes up;
// Key::other where none is down. Written as SDL queues the events, read by
// key_held().
std::array<std::atomic<Key>, SDL_NUM_SCANCODES> heldKeys;

Modifiers modifiers_of(Uint16 mod) {
  return {.shift = (mod & KMOD_SHIFT) != 0,
          .control = (mod & KMOD_CTRL) != 0,
          .alt = (mod & (KMOD_ALT | KMOD_MODE)) != 0};
}

Event from_sdl(const SDL_Event& event) {
  if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) {
    return {};
  }
  return {.keyPress = event.type == SDL_KEYDOWN,
          .key = key_from_keycode(event.key.keysym.sym),
          .keyRelease = event.type == SDL_KEYUP,
          .modifiers = modifiers_of(event.key.keysym.mod)};
}

// Runs as each event is queued, on the thread that queues it.
int note_held_key(void* /*unused*/, SDL_Event* event) {
  if ((event->type == SDL_KEYDOWN && event->key.repeat == 0) || event->type == SDL_KEYUP) {
    const auto scancode = static_cast<std::size_t>(event->key.keysym.scancode);
    if (scancode < heldKeys.size()) {
      heldKeys[scancode] =
          event->type == SDL_KEYDOWN ? key_from_keycode(event->key.keysym.sym) : Key::other;
    }
  }
  return 1;
}

// A held key arrives as one press followed by repeats; a held key counts
// once, so repeats are not events at all for the screens.
bool is_repeat(const SDL_Event& event) {
  return event.type == SDL_KEYDOWN && event.key.repeat != 0;
}

}  // namespace

Event wait_event() {
  SDL_Event event;
  for (;;) {
    if (browser_launcher_running()) {
      if (!wait_for_sdl_event(event, launcher_check_milliseconds)) {
        report_browser_launcher_failure();
        continue;
      }
    } else if (!wait_for_sdl_event(event, -1)) {
      throw std::runtime_error(std::string("waiting for an event failed: ") + SDL_GetError());
    }
    if (!is_repeat(event)) {
      return from_sdl(event);
    }
  }
}

std::optional<Event> wait_event_timeout(int milliseconds) {
  SDL_Event event;
  const Uint32 deadline = SDL_GetTicks() + static_cast<Uint32>(milliseconds);
  for (;;) {
    const int remaining = static_cast<int>(deadline - SDL_GetTicks());
    if (!wait_for_sdl_event(event, remaining > 0 ? remaining : 0)) {
      return std::nullopt;
    }
    if (!is_repeat(event)) {
      return from_sdl(event);
    }
  }
}

void discard_events() {
  // Without the pump, key presses still waiting in the window system would
  // survive the flush and reach the screen later.
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

Key key_from_keycode(int keycode) {
  for (const auto& [code, key] : keys_of_keycodes) {
    if (code == keycode) {
      return key;
    }
  }
  return Key::other;
}

void watch_held_keys() {
  for (auto& held : heldKeys) {
    held = Key::other;
  }
  SDL_DelEventWatch(note_held_key, nullptr);
  SDL_AddEventWatch(note_held_key, nullptr);
}

bool key_held(Key key) {
  return key != Key::other &&
         std::any_of(heldKeys.begin(), heldKeys.end(),
                     [key](const std::atomic<Key>& held) { return held == key; });
}

void keep_only_key_presses() {
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_KEYDOWN - 1);
  SDL_FlushEvents(SDL_KEYDOWN + 1, SDL_LASTEVENT);
}

}  // namespace liborvellegames::platform
