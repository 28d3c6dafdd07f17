// SPDX-License-Identifier: GPL-3.0-or-later
#include "held_keys.hpp"

#include <SDL.h>
#include <SDL_syswm.h>

#include <bitset>
#include <optional>
#include <utility>

namespace liborvellegames::platform {
namespace {

// Keys, by X key code, that were down when the window last got the focus
// and have not been released since.
std::bitset<256> heldAtFocus;
// The X key code of the key press that SDL turns into its next key event.
std::optional<unsigned char> pressBeingSent;

void note_x_event(const XEvent& event) {
  // X key codes are single bytes.
  pressBeingSent =
      event.type == KeyPress
          ? std::optional<unsigned char>(static_cast<unsigned char>(event.xkey.keycode))
          : std::nullopt;
  if (event.type == KeyRelease) {
    heldAtFocus.reset(static_cast<unsigned char>(event.xkey.keycode));
  } else if (event.type == KeymapNotify) {
    // The window system's keyboard as the focus arrived; the first byte
    // holds no keys.
    heldAtFocus.reset();
    for (unsigned byte = 1; byte < std::size(event.xkeymap.key_vector); ++byte) {
      for (unsigned bit = 0; bit < 8; ++bit) {
        if ((static_cast<unsigned char>(event.xkeymap.key_vector[byte]) >> bit) & 1U) {
          heldAtFocus.set(byte * 8 + bit);
        }
      }
    }
  }
}

// Runs as SDL queues each event: the window system's and the keyboard's on
// the main thread, which pumps them. A press of a key that was already down
// when the window got the focus (held in another window, or across a switch
// away and back) is no key press: SDL turns the modifiers it finds down
// into presses of its own, with no press from the window system behind
// them, and sends the window system's repeats of a key still held as fresh
// presses.
int judge_event(void* /*unused*/, SDL_Event* event) {
  switch (event->type) {
    case SDL_SYSWMEVENT:
      if (event->syswm.msg->subsystem == SDL_SYSWM_X11) {
        note_x_event(event->syswm.msg->msg.x11.event);
      }
      return 0;
    case SDL_KEYDOWN: {
      const auto press = std::exchange(pressBeingSent, std::nullopt);
      return event->key.repeat != 0 || (press && !heldAtFocus.test(*press)) ? 1 : 0;
    }
    default: return 1;
  }
}

}  // namespace

void ignore_keys_held_at_focus() {
  heldAtFocus.reset();
  pressBeingSent.reset();
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  SDL_SetEventFilter(judge_event, nullptr);
}

}  // namespace liborvellegames::platform
