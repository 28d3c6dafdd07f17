// SPDX-License-Identifier: GPL-3.0-or-later
// Keys held at the focus under X11, through SDL's real queue on its dummy drivers.
#include <SDL.h>

#include <ostream>
#include <vector>

#include "../../support/test_support.hpp"
#include "held_keys.hpp"

// After the test framework: Xlib's macros (None among them) would break its headers.
#include <SDL_syswm.h>

namespace {

using test_support::PrintTo;

namespace platform = liborvellegames::platform;
using liborvellegames::Key;

// Whatever SDL queued while starting up is not part of the test.
class SdlQueueTest : public test_support::SdlTest {
 protected:
  void SetUp() override {
    SdlTest::SetUp();
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
};

// ---- Keys already down when the window gets the focus -------------------------

// One step of what SDL queues under X11: the window system's own event (as
// SDL hands it on), or SDL's key event, which SDL may make up itself.
struct Step {
  int xType = 0;  // KeymapNotify, KeyPress or KeyRelease; 0 for an SDL key event
  std::vector<unsigned> keycodes;
  SDL_Keycode sdlKey = SDLK_UNKNOWN;
};

constexpr unsigned alt_code = 64;
constexpr unsigned down_code = 116;

Step keymap(std::vector<unsigned> held) {
  return {.xType = KeymapNotify, .keycodes = std::move(held), .sdlKey = SDLK_UNKNOWN};
}
Step x_press(unsigned code) {
  return {.xType = KeyPress, .keycodes = {code}, .sdlKey = SDLK_UNKNOWN};
}
Step x_release(unsigned code) {
  return {.xType = KeyRelease, .keycodes = {code}, .sdlKey = SDLK_UNKNOWN};
}
Step sdl_press(SDL_Keycode key) { return {.xType = 0, .keycodes = {}, .sdlKey = key}; }

void queue(const Step& step) {
  SDL_Event event{};
  SDL_SysWMmsg message{};
  if (step.xType == 0) {
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = step.sdlKey;
  } else {
    SDL_VERSION(&message.version);
    message.subsystem = SDL_SYSWM_X11;
    XEvent& x = message.msg.x11.event;
    x.type = step.xType;
    if (step.xType == KeymapNotify) {
      for (const unsigned code : step.keycodes) {
        x.xkeymap.key_vector[code / 8] =
            static_cast<char>(x.xkeymap.key_vector[code / 8] | (1 << (code % 8)));
      }
    } else {
      x.xkey.keycode = step.keycodes.front();
    }
    event.type = SDL_SYSWMEVENT;
    event.syswm.msg = &message;
  }
  SDL_PushEvent(&event);  // 0 when the events layer drops it
}

struct FocusCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<Key> pressed;
};

class HeldAtFocusTest : public SdlQueueTest, public ::testing::WithParamInterface<FocusCase> {
 protected:
  void TearDown() override {
    SDL_SetEventFilter(nullptr, nullptr);
    SdlQueueTest::TearDown();
  }
};

TEST_P(HeldAtFocusTest, OnlyKeysPressedSinceTheFocusCount) {
  platform::ignore_keys_held_at_focus();
  for (const Step& step : GetParam().steps) {
    queue(step);
  }
  std::vector<Key> pressed;
  while (const auto event = platform::wait_event_timeout(5)) {
    if (event->keyPress) {
      pressed.push_back(event->key);
    }
  }
  EXPECT_EQ(pressed, GetParam().pressed);
}

INSTANTIATE_TEST_SUITE_P(
    Focus, HeldAtFocusTest,
    ::testing::Values(
        FocusCase{
            "PressFromTheWindowSystem", {x_press(down_code), sdl_press(SDLK_DOWN)}, {Key::down}},
        // SDL's own press for a modifier it finds down when the focus comes.
        FocusCase{"PressSdlMadeUp", {keymap({alt_code}), sdl_press(SDLK_LALT)}, {}},
        FocusCase{"KeyHeldAtFocusUntilReleased",
                  {keymap({down_code}), x_press(down_code), sdl_press(SDLK_DOWN),
                   x_release(down_code), x_press(down_code), sdl_press(SDLK_DOWN)},
                  {Key::down}},
        FocusCase{"OtherKeyHeldAtFocus",
                  {keymap({alt_code}), x_press(down_code), sdl_press(SDLK_DOWN)},
                  {Key::down}},
        FocusCase{"LaterFocusForgetsEarlierKeys",
                  {keymap({down_code}), keymap({}), x_press(down_code), sdl_press(SDLK_DOWN)},
                  {Key::down}}),
    test_support::case_name<FocusCase>);

}  // namespace
