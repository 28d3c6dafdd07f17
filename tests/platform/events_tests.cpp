// SPDX-License-Identifier: GPL-3.0-or-later
#include <SDL.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "../support/test_support.hpp"

// After the test framework: Xlib's macros (None among them) would break its headers.
#include <SDL_syswm.h>

namespace {

using test_support::PrintTo;

namespace platform = liborvellegames::platform;
using liborvellegames::Event;
using liborvellegames::Key;

// ---- Key codes --------------------------------------------------------------

struct KeycodeCase {
  const char* name;
  SDL_Keycode keycode;
  Key key;
  int digit;
};

class KeyFromKeycodeTest : public ::testing::TestWithParam<KeycodeCase> {};

TEST_P(KeyFromKeycodeTest, MapsToTheScreenKeyAndItsDigit) {
  const KeycodeCase& row = GetParam();
  const Key key = platform::key_from_keycode(row.keycode);
  EXPECT_EQ(key, row.key);
  EXPECT_EQ(liborvellegames::digit_of(key), row.digit);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyFromKeycodeTest,
    ::testing::Values(
        KeycodeCase{"Return", SDLK_RETURN, Key::enter, 0},
        KeycodeCase{"KeypadEnter", SDLK_KP_ENTER, Key::other, 0},
        KeycodeCase{"Escape", SDLK_ESCAPE, Key::escape, 0},
        KeycodeCase{"Space", SDLK_SPACE, Key::space, 0}, KeycodeCase{"Up", SDLK_UP, Key::up, 0},
        KeycodeCase{"Down", SDLK_DOWN, Key::down, 0}, KeycodeCase{"Left", SDLK_LEFT, Key::left, 0},
        KeycodeCase{"Right", SDLK_RIGHT, Key::right, 0}, KeycodeCase{"C", SDLK_c, Key::c, 0},
        KeycodeCase{"T", SDLK_t, Key::t, 0}, KeycodeCase{"One", SDLK_1, Key::digit_1, 1},
        KeycodeCase{"Two", SDLK_2, Key::digit_2, 2}, KeycodeCase{"Three", SDLK_3, Key::digit_3, 3},
        KeycodeCase{"Four", SDLK_4, Key::digit_4, 4}, KeycodeCase{"Five", SDLK_5, Key::digit_5, 5},
        KeycodeCase{"Six", SDLK_6, Key::digit_6, 6}, KeycodeCase{"Seven", SDLK_7, Key::digit_7, 7},
        KeycodeCase{"Eight", SDLK_8, Key::digit_8, 8}, KeycodeCase{"Nine", SDLK_9, Key::digit_9, 9},
        KeycodeCase{"Zero", SDLK_0, Key::other, 0},
        KeycodeCase{"KeypadOne", SDLK_KP_1, Key::other, 0},
        KeycodeCase{"LeftShift", SDLK_LSHIFT, Key::other, 0},
        KeycodeCase{"A", SDLK_a, Key::other, 0}),
    test_support::case_name<KeycodeCase>);

// ---- The real SDL queue -------------------------------------------------------

void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

void push_key(Uint32 type, SDL_Keycode keycode, Uint8 repeat) {
  SDL_Event event{};
  event.type = type;
  event.key.type = type;
  event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.key.repeat = repeat;
  event.key.keysym.sym = keycode;
  push(event);
}

void push_window_event() {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  push(event);
}

// Every wait reads SDL's own queue.
class SdlQueueTest : public test_support::SdlTest {
 protected:
  void SetUp() override {
    SdlTest::SetUp();
    // Whatever SDL queued while starting up is not part of the test.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
};

TEST_F(SdlQueueTest, TimedWaitOnAnEmptyQueueGivesNothing) {
  EXPECT_FALSE(platform::wait_event_timeout(5).has_value());
}

TEST_F(SdlQueueTest, DiscardEmptiesTheQueue) {
  push_key(SDL_KEYDOWN, SDLK_RETURN, 0);
  push_key(SDL_KEYUP, SDLK_RETURN, 0);
  push_window_event();

  platform::discard_events();

  EXPECT_FALSE(platform::wait_event_timeout(5).has_value());
}

TEST_F(SdlQueueTest, AfterStartUpKeyPressesComeFirstAndInOrder) {
  push_window_event();
  push_key(SDL_KEYDOWN, SDLK_DOWN, 0);
  push_key(SDL_KEYUP, SDLK_DOWN, 0);
  push_window_event();
  push_key(SDL_KEYDOWN, SDLK_RETURN, 0);

  platform::keep_only_key_presses();

  for (const Key expected : {Key::down, Key::enter}) {
    const auto event = platform::wait_event_timeout(5);
    ASSERT_TRUE(event.has_value());
    EXPECT_TRUE(event->keyPress);
    EXPECT_EQ(event->key, expected);
  }
  EXPECT_FALSE(platform::wait_event_timeout(5).has_value());
}

struct Waiter {
  const char* name;
  std::function<std::optional<Event>()> next;
};

class SdlWaitTest : public SdlQueueTest, public ::testing::WithParamInterface<Waiter> {};

TEST_P(SdlWaitTest, GivesThePressSkipsItsRepeatAndPassesOtherEventsAsNonKeys) {
  push_key(SDL_KEYDOWN, SDLK_RETURN, 0);
  push_key(SDL_KEYDOWN, SDLK_RETURN, 1);
  push_key(SDL_KEYUP, SDLK_RETURN, 0);
  push_window_event();
  const auto next = GetParam().next;

  const auto first = next();
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(first->keyPress);
  EXPECT_EQ(first->key, Key::enter);
  for (const char* what : {"key release", "window event"}) {
    const auto event = next();
    ASSERT_TRUE(event.has_value()) << what;
    EXPECT_FALSE(event->keyPress) << what;
  }
  EXPECT_FALSE(platform::wait_event_timeout(5).has_value()) << "the repeat was not dropped";
}

INSTANTIATE_TEST_SUITE_P(
    Waits, SdlWaitTest,
    ::testing::Values(Waiter{"Blocking",
                             [] { return std::optional<Event>(platform::wait_event()); }},
                      Waiter{"WithTimeout", [] { return platform::wait_event_timeout(1000); }}),
    test_support::case_name<Waiter>);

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
