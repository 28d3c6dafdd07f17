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
        KeycodeCase{"KeypadEnter", SDLK_KP_ENTER, Key::keypad_enter, 0},
        KeycodeCase{"Escape", SDLK_ESCAPE, Key::escape, 0},
        KeycodeCase{"Space", SDLK_SPACE, Key::space, 0}, KeycodeCase{"Up", SDLK_UP, Key::up, 0},
        KeycodeCase{"Down", SDLK_DOWN, Key::down, 0}, KeycodeCase{"Left", SDLK_LEFT, Key::left, 0},
        KeycodeCase{"Right", SDLK_RIGHT, Key::right, 0}, KeycodeCase{"C", SDLK_c, Key::c, 0},
        KeycodeCase{"T", SDLK_t, Key::t, 0}, KeycodeCase{"One", SDLK_1, Key::digit_1, 1},
        KeycodeCase{"Two", SDLK_2, Key::digit_2, 2}, KeycodeCase{"Three", SDLK_3, Key::digit_3, 3},
        KeycodeCase{"Four", SDLK_4, Key::digit_4, 4}, KeycodeCase{"Five", SDLK_5, Key::digit_5, 5},
        KeycodeCase{"Six", SDLK_6, Key::digit_6, 6}, KeycodeCase{"Seven", SDLK_7, Key::digit_7, 7},
        KeycodeCase{"Eight", SDLK_8, Key::digit_8, 8}, KeycodeCase{"Nine", SDLK_9, Key::digit_9, 9},
        KeycodeCase{"Zero", SDLK_0, Key::digit_0, 0},
        KeycodeCase{"KeypadZero", SDLK_KP_0, Key::keypad_0, 0},
        KeycodeCase{"KeypadOne", SDLK_KP_1, Key::keypad_1, 0},
        KeycodeCase{"KeypadNine", SDLK_KP_9, Key::keypad_9, 0},
        KeycodeCase{"LeftShift", SDLK_LSHIFT, Key::shift, 0},
        KeycodeCase{"RightShift", SDLK_RSHIFT, Key::shift, 0},
        KeycodeCase{"RightControl", SDLK_RCTRL, Key::control, 0},
        KeycodeCase{"AltGr", SDLK_RALT, Key::alt, 0}, KeycodeCase{"A", SDLK_a, Key::a, 0},
        KeycodeCase{"Z", SDLK_z, Key::z, 0}, KeycodeCase{"F1", SDLK_F1, Key::f1, 0},
        KeycodeCase{"F12", SDLK_F12, Key::f12, 0}, KeycodeCase{"Tab", SDLK_TAB, Key::tab, 0},
        KeycodeCase{"Backspace", SDLK_BACKSPACE, Key::backspace, 0},
        KeycodeCase{"Home", SDLK_HOME, Key::home, 0}, KeycodeCase{"End", SDLK_END, Key::end, 0},
        KeycodeCase{"PageUp", SDLK_PAGEUP, Key::page_up, 0},
        KeycodeCase{"PageDown", SDLK_PAGEDOWN, Key::page_down, 0},
        KeycodeCase{"Insert", SDLK_INSERT, Key::other, 0},
        KeycodeCase{"KeypadPlus", SDLK_KP_PLUS, Key::other, 0},
        KeycodeCase{"F13", SDLK_F13, Key::other, 0}),
    test_support::case_name<KeycodeCase>);

// ---- The real SDL queue -------------------------------------------------------

void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

void push_key(Uint32 type, SDL_Keycode keycode, Uint8 repeat, Uint16 modifiers = KMOD_NONE) {
  SDL_Event event{};
  event.type = type;
  event.key.type = type;
  event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.key.repeat = repeat;
  event.key.keysym.sym = keycode;
  event.key.keysym.scancode = SDL_GetScancodeFromKey(keycode);
  event.key.keysym.mod = modifiers;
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

// A key is held from its press to its release, whichever of two keys of a
// modifier is down, and whether or not its events were taken yet.
TEST_F(SdlQueueTest, AKeyIsHeldFromItsPressToItsRelease) {
  platform::watch_held_keys();
  EXPECT_FALSE(platform::key_held(Key::a));

  push_key(SDL_KEYDOWN, SDLK_a, 0);
  push_key(SDL_KEYDOWN, SDLK_LSHIFT, 0);
  push_key(SDL_KEYDOWN, SDLK_RSHIFT, 0);
  EXPECT_TRUE(platform::key_held(Key::a));
  EXPECT_TRUE(platform::key_held(Key::shift));
  EXPECT_FALSE(platform::key_held(Key::b));
  EXPECT_FALSE(platform::key_held(Key::other));

  push_key(SDL_KEYUP, SDLK_a, 0);
  push_key(SDL_KEYUP, SDLK_LSHIFT, 0);
  EXPECT_FALSE(platform::key_held(Key::a));
  EXPECT_TRUE(platform::key_held(Key::shift)) << "the right Shift is still down";
  push_key(SDL_KEYUP, SDLK_RSHIFT, 0);
  EXPECT_FALSE(platform::key_held(Key::shift));
}

struct Waiter {
  const char* name;
  std::function<std::optional<Event>()> next;
};

class SdlWaitTest : public SdlQueueTest, public ::testing::WithParamInterface<Waiter> {};

TEST_P(SdlWaitTest, GivesThePressSkipsItsRepeatThenTheReleaseAndOtherEventsAsNonPresses) {
  push_key(SDL_KEYDOWN, SDLK_RETURN, 0, KMOD_LSHIFT | KMOD_RCTRL);
  push_key(SDL_KEYDOWN, SDLK_RETURN, 1);
  push_key(SDL_KEYUP, SDLK_RETURN, 0, KMOD_RALT);
  push_window_event();
  const auto next = GetParam().next;

  const auto press = next();
  ASSERT_TRUE(press.has_value());
  EXPECT_TRUE(press->keyPress);
  EXPECT_FALSE(press->keyRelease);
  EXPECT_EQ(press->key, Key::enter);
  EXPECT_TRUE(press->modifiers.shift && press->modifiers.control && !press->modifiers.alt);
  const auto release = next();
  ASSERT_TRUE(release.has_value());
  EXPECT_FALSE(release->keyPress);
  EXPECT_TRUE(release->keyRelease);
  EXPECT_EQ(release->key, Key::enter);
  EXPECT_TRUE(!release->modifiers.shift && !release->modifiers.control && release->modifiers.alt);
  const auto other = next();
  ASSERT_TRUE(other.has_value());
  EXPECT_FALSE(other->keyPress || other->keyRelease);
  EXPECT_FALSE(platform::wait_event_timeout(5).has_value()) << "the repeat was not dropped";
}

INSTANTIATE_TEST_SUITE_P(
    Waits, SdlWaitTest,
    ::testing::Values(Waiter{"Blocking",
                             [] { return std::optional<Event>(platform::wait_event()); }},
                      Waiter{"WithTimeout", [] { return platform::wait_event_timeout(1000); }}),
    test_support::case_name<Waiter>);

}  // namespace
