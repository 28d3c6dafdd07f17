// SPDX-License-Identifier: GPL-3.0-or-later
#include <SDL.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "../support/test_support.hpp"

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

}  // namespace
