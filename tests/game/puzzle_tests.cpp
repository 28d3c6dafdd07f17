// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "../support/test_support.hpp"
#include "puzzle.hpp"

namespace {

namespace lib = liborvellegames;
using lib::Event;
using lib::Key;
using test_support::press;
using test_support::presses;

std::vector<std::string> row_of(std::string_view digits) {
  std::vector<std::string> row;
  for (const char digit : digits) {
    row.emplace_back(1, digit);
  }
  return row;
}

std::string text_of(const std::vector<std::string>& row) {
  std::string digits;
  for (const auto& digit : row) {
    digits += digit;
  }
  return digits;
}

// ---- Result wording ------------------------------------------------------

struct TimeCase {
  double elapsed;
  std::string line;
};

// Readable test names in CTest.
void PrintTo(const TimeCase& time, std::ostream* out) { *out << time.elapsed << " s"; }

class PuzzleTimeLine : public ::testing::TestWithParam<TimeCase> {};

TEST_P(PuzzleTimeLine, RoundsToHundredthsThenSplitsIntoMinutesAndSeconds) {
  EXPECT_EQ(pivotrix::time_line(pivotrix::round_to_hundredths(GetParam().elapsed)),
            GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Elapsed, PuzzleTimeLine,
    ::testing::Values(TimeCase{0.0, "Your time was 0 minutes and 0.0 seconds."},
                      TimeCase{42.5, "Your time was 0 minutes and 42.5 seconds."},
                      TimeCase{61.5, "Your time was 1 minute and 1.5 seconds."},
                      TimeCase{60.0, "Your time was 1 minute and 0.0 seconds."},
                      TimeCase{125.0, "Your time was 2 minutes and 5.0 seconds."},
                      TimeCase{3725.25, "Your time was 62 minutes and 5.25 seconds."},
                      // Rounded before the split: never "60.0 seconds".
                      TimeCase{119.996, "Your time was 2 minutes and 0.0 seconds."},
                      TimeCase{5.4, "Your time was 0 minutes and 5.4 seconds."},
                      TimeCase{5.43, "Your time was 0 minutes and 5.43 seconds."},
                      TimeCase{5.05, "Your time was 0 minutes and 5.05 seconds."},
                      // Exact halves in binary go to the even hundredth.
                      TimeCase{0.125, "Your time was 0 minutes and 0.12 seconds."},
                      TimeCase{0.375, "Your time was 0 minutes and 0.38 seconds."},
                      TimeCase{42.125, "Your time was 0 minutes and 42.12 seconds."},
                      // Binary holds these just below and just above the half,
                      // though both products come out as exact halves.
                      TimeCase{42.135, "Your time was 0 minutes and 42.13 seconds."},
                      TimeCase{42.145, "Your time was 0 minutes and 42.15 seconds."}));

struct TriesCase {
  int tries;
  std::string line;
};

void PrintTo(const TriesCase& count, std::ostream* out) { *out << count.tries << " tries"; }

class PuzzleTriesLine : public ::testing::TestWithParam<TriesCase> {};

TEST_P(PuzzleTriesLine, SaysTriesForAnyCount) {
  EXPECT_EQ(pivotrix::tries_line(GetParam().tries), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Count, PuzzleTriesLine,
    ::testing::Values(TriesCase{0, "Congratulations! You beat Pivotrix in 0 tries."},
                      TriesCase{1, "Congratulations! You beat Pivotrix in 1 tries."},
                      TriesCase{12, "Congratulations! You beat Pivotrix in 12 tries."}));

// ---- Rules ----------------------------------------------------------------

// No digit of this row stands in its own place, so a position is never
// mistaken for the digit there.
constexpr std::string_view sample_row = "472918536";

struct KeyCase {
  std::string name;
  int i;
  Key key;
  std::string rowAfter;
  int iAfter;
  int triesAfter;
  bool leave;
  std::string sound;
  std::string speech;
};

class PuzzleKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(PuzzleKey, ChangesThePuzzleAndTellsWhatIsHeard) {
  const KeyCase& expected = GetParam();
  pivotrix::Puzzle puzzle{.numberList = row_of(sample_row), .i = expected.i, .tries = 3};
  const pivotrix::Reply reply = pivotrix::press_key(puzzle, expected.key);
  EXPECT_EQ(text_of(puzzle.numberList), expected.rowAfter);
  EXPECT_EQ(puzzle.i, expected.iAfter);
  EXPECT_EQ(puzzle.tries, expected.triesAfter);
  EXPECT_EQ(reply.leave, expected.leave);
  EXPECT_EQ(reply.sound, expected.sound);
  EXPECT_EQ(reply.speech, expected.speech);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PuzzleKey,
    ::testing::Values(
        KeyCase{"LeftStepsBack", 3, Key::left, "472918536", 2, 3, false, "", "2"},
        KeyCase{"UpStopsAtTheFirst", 0, Key::up, "472918536", 0, 3, false, "", "4"},
        KeyCase{"LeftOffTheRowReadsTheLast", -1, Key::left, "472918536", -1, 3, false, "", "6"},
        KeyCase{"DownStepsOn", 3, Key::down, "472918536", 4, 3, false, "", "1"},
        KeyCase{"RightStopsAtTheLast", 8, Key::right, "472918536", 8, 3, false, "", "6"},
        KeyCase{"RightOffTheRowGoesToTheFirst", -1, Key::right, "472918536", 0, 3, false, "", "4"},
        KeyCase{"DigitGoesToItsPlace", -1, Key::digit_9, "472918536", 3, 3, false, "", "9"},
        KeyCase{"SpaceReadsTheTail", 6, Key::space, "472918536", 6, 3, false, "", "5 3 6"},
        KeyCase{"SpaceOffTheRowReadsTheLast", -1, Key::space, "472918536", -1, 3, false, "", "6"},
        KeyCase{"EnterFlipsTheTail", 4, Key::enter, "472963581", 4, 4, false, "flip", "6 3 5 8 1"},
        KeyCase{"EnterAtTheFirstFlipsTheRow", 0, Key::enter, "635819274", 0, 4, false, "flip",
                "6 3 5 8 1 9 2 7 4"},
        KeyCase{"EnterAtTheLastStillCounts", 8, Key::enter, "472918536", 8, 4, false, "flip", "6"},
        KeyCase{"EnterOffTheRowDoesNothing", -1, Key::enter, "472918536", -1, 3, false, "", ""},
        KeyCase{"UnknownKeyLeavesTheRow", 4, Key::other, "472918536", -1, 3, false, "error", ""},
        KeyCase{"CopyKeyIsUnknownHere", 4, Key::c, "472918536", -1, 3, false, "error", ""},
        // Keys the library names now and the puzzle does not: as unknown as ever.
        KeyCase{"KeypadEnterIsNoEnter", 4, Key::keypad_enter, "472918536", -1, 3, false, "error",
                ""},
        KeyCase{"ZeroIsNoDigit", 4, Key::digit_0, "472918536", -1, 3, false, "error", ""},
        KeyCase{"KeypadDigitIsNoDigit", 4, Key::keypad_5, "472918536", -1, 3, false, "error", ""},
        KeyCase{"ShiftAloneIsAKeyLikeAnyOther", 4, Key::shift, "472918536", -1, 3, false, "error",
                ""},
        KeyCase{"EscapeLeaves", 4, Key::escape, "472918536", 4, 3, true, "", ""}),
    test_support::case_name<KeyCase>);

// ---- Scripted plays -------------------------------------------------------

// A clock that gives `times` in turn, then stays at the last, installed for
// the guard's life.
lib::detail::ScopedServices clock_readings(std::vector<double> times) {
  auto readings = std::make_shared<std::deque<double>>(times.begin(), times.end());
  return lib::detail::ScopedServices(test_support::services_with([readings](auto& services) {
    services.clock = [readings] {
      const double now = readings->front();
      if (readings->size() > 1) {
        readings->pop_front();
      }
      return now;
    };
  }));
}

class PuzzlePlay : public test_support::SdlTest {
 protected:
  void SetUp() override {
    SdlTest::SetUp();
    double frequency = 440.0;
    for (const char* name : {"flip", "error", "win"}) {
      const auto path = directory.path / (std::string(name) + ".wav");
      test_support::write_tone_wav(path, 1.0, frequency);
      sounds[name] = lib::platform::load_sound(path.string());
      frequency += 220.0;
    }
    speech = fakes.speech;
  }

  void TearDown() override {
    // The sounds go while the mixer that plays them is still open.
    sounds.clear();
    SdlTest::TearDown();
  }

  // Hands `events` over one at a time and notes, each time the screen looks
  // for an event, the sounds that the event before it started.
  std::shared_ptr<test_support::SoundLog> feed_events(const std::vector<Event>& events) {
    return test_support::script_with_sound_log(test_support::one_by_one(events), sounds,
                                               test_support::AfterNote::stop)
        .log;
  }

  void start_music() {
    const auto music = directory.path / "music.wav";
    test_support::write_tone_wav(music, 2.0);
    ASSERT_TRUE(lib::platform::start_music(music.string(), 64));
  }

  test_support::ScratchDirectory directory;
  std::shared_ptr<test_support::SpeechRecord> speech;
  lib::SoundBank sounds;  // "flip", "error" and "win"
};

struct PlayCase {
  std::string name;
  std::vector<Event> events;
  std::vector<std::string> speech;
  std::vector<std::string> started;  // per event
};

class PuzzleScriptedKeys : public PuzzlePlay, public ::testing::WithParamInterface<PlayCase> {};

TEST_P(PuzzleScriptedKeys, SpeaksAndPlaysForEveryKeyInTurnThenLeavesOnEscape) {
  const PlayCase& expected = GetParam();
  auto events = expected.events;
  events.push_back(press(Key::escape));
  const auto feed = feed_events(events);
  EXPECT_EQ(pivotrix::play(sounds, row_of(sample_row)), "menu");
  // The first note is taken before any key; Escape leaves without another.
  std::vector<std::string> started{""};
  started.insert(started.end(), expected.started.begin(), expected.started.end());
  EXPECT_EQ(speech->said, expected.speech);
  EXPECT_EQ(feed->playing, started);
}

INSTANTIATE_TEST_SUITE_P(
    Plays, PuzzleScriptedKeys,
    ::testing::Values(
        PlayCase{"CursorStopsAtBothEnds",
                 presses({Key::left, Key::up, Key::right, Key::down, Key::digit_6, Key::right,
                          Key::down, Key::left, Key::up}),
                 {"4", "4", "7", "2", "6", "6", "6", "3", "5"},
                 {"", "", "", "", "", "", "", "", ""}},
        PlayCase{"DigitKeysMoveTheCursorAlsoAfterAnUnknownKey",
                 presses({Key::digit_9, Key::digit_1, Key::other, Key::digit_5, Key::right}),
                 {"9", "1", "5", "3"},
                 {"", "", "error", "", ""}},
        PlayCase{"EveryKeyOffTheRow",
                 presses({Key::other, Key::left, Key::up, Key::space, Key::enter, Key::right,
                          Key::t, Key::down, Key::c, Key::digit_7}),
                 {"6", "6", "6", "4", "4", "7"},
                 {"error", "", "", "", "", "", "error", "", "error", ""}},
        PlayCase{"FlipsAtTheEndsAndInTheMiddle",
                 presses({Key::digit_6, Key::enter, Key::digit_4, Key::enter, Key::space,
                          Key::digit_1, Key::enter, Key::left}),
                 {"6", "6", "4", "6 3 5 8 1 9 2 7 4", "6 3 5 8 1 9 2 7 4", "1", "4 7 2 9 1", "8"},
                 {"", "flip", "", "flip", "", "", "flip", ""}},
        PlayCase{"PassesOverEventsThatAreNotKeyPresses",
                 {test_support::non_key_event(), press(Key::right), test_support::non_key_event(),
                  press(Key::space)},
                 {"7", "7 2 9 1 8 5 3 6"},
                 {"", "", "", ""}}),
    test_support::case_name<PlayCase>);

TEST_F(PuzzlePlay, EscapeLeavesSilentlyAndLeavesTheMusicPaused) {
  start_music();
  feed_events({press(Key::escape)});
  EXPECT_EQ(pivotrix::play(sounds, row_of(sample_row)), "menu");
  EXPECT_TRUE(speech->said.empty());
  EXPECT_TRUE(test_support::playing_sounds(sounds).empty());
  EXPECT_TRUE(lib::platform::music_started());
  EXPECT_TRUE(lib::platform::music_paused());
}

TEST_F(PuzzlePlay, RowInOrderIsWonAtOnceWithNoTries) {
  fakes.now = 500.0;
  feed_events(presses({Key::down, Key::down, Key::enter}));
  EXPECT_EQ(pivotrix::play(sounds, pivotrix::ordered_row()), "menu");
  EXPECT_EQ(speech->said,
            (std::vector<std::string>{std::string(lib::help_line),
                                      "Congratulations! You beat Pivotrix in 0 tries.",
                                      "Your time was 0 minutes and 0.0 seconds."}));
}

TEST_F(PuzzlePlay, WinShowsTheResultThenPlaysTheWinCutScene) {
  const auto clock = clock_readings({1000.0, 1061.5});
  // Flip at the last place (a try that changes nothing), then flip the row.
  const auto feed = feed_events(presses(
      {Key::digit_1, Key::enter, Key::digit_9, Key::enter, Key::down, Key::down, Key::enter}));
  EXPECT_EQ(pivotrix::play(sounds, row_of("987654321")), "menu");
  EXPECT_EQ(speech->said, (std::vector<std::string>{
                              "1", "1", "9", "1 2 3 4 5 6 7 8 9", std::string(lib::help_line),
                              "Congratulations! You beat Pivotrix in 2 tries.",
                              "Your time was 1 minute and 1.5 seconds."}));
  EXPECT_EQ(feed->playing, (std::vector<std::string>{"", "", "flip", "", "flip", "", "", "win"}));
  EXPECT_EQ(feed->onChannel0, "win");
}

// What the braille display shows each time the screen waits for a key: the
// whole row, with the cursor on the cell of the digit under the game's
// cursor (cells count from 1; 0 is no cursor).
TEST_F(PuzzlePlay, TheDisplayShowsTheRowWithItsCursorAfterEveryKey) {
  using Shown = test_support::BrailleRecord::Shown;
  const auto braille = fakes.braille;
  std::vector<Shown> atEachWait;
  const auto script = test_support::script_keys(
      {Key::left, Key::right, Key::digit_9, Key::other, Key::enter, Key::digit_6, Key::right,
       Key::enter, Key::digit_4, Key::enter, Key::space, Key::c, Key::escape});
  script->beforeWait = [&] { atEachWait.push_back(braille->shown.back()); };
  EXPECT_EQ(pivotrix::play(sounds, row_of(sample_row)), "menu");
  const std::string row = "4 7 2 9 1 8 5 3 6";
  const std::string reversed = "6 3 5 8 1 9 2 7 4";
  EXPECT_EQ(atEachWait, (std::vector<Shown>{{row, 1},         // the play begins
                                            {row, 1},         // left, at the start
                                            {row, 3},         // right
                                            {row, 7},         // 9
                                            {row, 0},         // an unknown key
                                            {row, 0},         // Enter, with no cursor
                                            {row, 17},        // 6
                                            {row, 17},        // right, at the end
                                            {row, 17},        // a flip of the last digit
                                            {row, 1},         // 4
                                            {reversed, 1},    // the whole row flipped
                                            {reversed, 1},    // Space
                                            {reversed, 0}}))  // an unknown key
      << testing::PrintToString(braille->shown);
  // The spoken texts stay as they were.
  EXPECT_EQ(speech->said,
            (std::vector<std::string>{"4", "7", "9", "6", "6", "6", "4", reversed, reversed}));
}

TEST_F(PuzzlePlay, BankWithoutItsSoundsPlaysOnSilently) {
  sounds.clear();
  feed_events(presses({Key::other, Key::digit_9, Key::enter, Key::enter}));
  EXPECT_EQ(pivotrix::play(sounds, row_of("987654321")), "menu");
  EXPECT_EQ(speech->said,
            (std::vector<std::string>{"9", "1 2 3 4 5 6 7 8 9", std::string(lib::help_line)}));
  EXPECT_TRUE(sounds.empty());
}

// A row short of a digit would let that digit's key put the cursor past the row.
TEST_F(PuzzlePlay, RejectsARowThatIsNotTheNineDigitsOnceEach) {
  start_music();
  const std::vector<std::vector<std::string>> rows{row_of("98765432"),
                                                   row_of("9876543211"),
                                                   row_of("987654322"),
                                                   row_of("987654320"),
                                                   {},
                                                   {"9", "8", "7", "6", "5", "4", "3", "21", ""}};
  for (const auto& row : rows) {
    feed_events(presses({Key::digit_1, Key::right, Key::escape}));
    EXPECT_THROW(pivotrix::play(sounds, row), std::invalid_argument) << text_of(row);
  }
  EXPECT_TRUE(speech->said.empty());
  EXPECT_FALSE(lib::platform::music_paused());
}

TEST_F(PuzzlePlay, GamePausesTheMusicAndShufflesAllNineDigits) {
  start_music();
  lib::random_engine().seed(7);
  feed_events(presses({Key::space, Key::escape}));
  EXPECT_EQ(pivotrix::game(sounds, "Start game"), "menu");
  EXPECT_TRUE(lib::platform::music_paused());
  ASSERT_EQ(speech->said.size(), 1U);
  std::istringstream words(speech->said.front());
  const std::vector<std::string> digits{std::istream_iterator<std::string>(words), {}};
  EXPECT_TRUE(std::ranges::is_permutation(digits, pivotrix::ordered_row()));
}

}  // namespace
