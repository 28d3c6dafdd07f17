// SPDX-License-Identifier: GPL-3.0-or-later
#include "puzzle.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace pivotrix {

namespace {

namespace lib = liborvellegames;
using lib::Key;

constexpr int last_position = 8;

// The game's sounds, by their names in the sounds folder, which the sound
// browser says in the player's language.
// TRANSLATORS: the name of the sound of a flip, said in the sound browser
// ("learn sounds").
constexpr const char* flip_sound = lib::translatable("flip");
// TRANSLATORS: the name of the sound of a key the puzzle does not take, said
// in the sound browser ("learn sounds").
constexpr const char* error_sound = lib::translatable("error");
// TRANSLATORS: the name of the sound of a won play, said in the sound browser
// ("learn sounds").
constexpr const char* win_sound = lib::translatable("win");

// The list index for a cursor position; -1 counts from the end, so an
// unknown key leaves the cursor on the last digit for reading.
std::size_t index_of(const std::vector<std::string>& numberList, int i) {
  return i < 0 ? numberList.size() - 1 : static_cast<std::size_t>(i);
}

// The digits from `i` to the end, a blank between each two.
std::string tail_text(const std::vector<std::string>& numberList, int i) {
  std::string text;
  for (std::size_t index = index_of(numberList, i); index < numberList.size(); ++index) {
    if (!text.empty()) {
      text += ' ';
    }
    text += numberList[index];
  }
  return text;
}

// Reverses the row from position `i` to its end, in place.
void flip(std::vector<std::string>& numberList, int i) {
  std::reverse(numberList.begin() + i, numberList.end());
}

// The whole row on the braille display, with its cursor on the digit under
// the game's cursor (none when the cursor is unset).
void show_row(const Puzzle& puzzle) {
  std::optional<std::size_t> cursor;
  if (puzzle.i >= 0) {
    cursor = 2 * static_cast<std::size_t>(puzzle.i);
  }
  lib::show_braille(tail_text(puzzle.numberList, 0), cursor);
}

Reply say(std::string speech) { return {.leave = false, .sound = {}, .speech = std::move(speech)}; }

}  // namespace

std::vector<std::string> ordered_row() { return {"1", "2", "3", "4", "5", "6", "7", "8", "9"}; }

Reply press_key(Puzzle& puzzle, Key key) {
  auto& [numberList, i, tries] = puzzle;
  if (key == Key::escape) {
    return {.leave = true, .sound = {}, .speech = {}};
  }
  if (const int digit = lib::digit_of(key); digit != 0) {
    const std::string spoken = std::to_string(digit);
    i = static_cast<int>(std::find(numberList.begin(), numberList.end(), spoken) -
                         numberList.begin());
    return say(spoken);
  }
  switch (key) {
    case Key::left:
    case Key::up:
      if (i > 0) {
        --i;
      }
      return say(numberList[index_of(numberList, i)]);
    case Key::right:
    case Key::down:
      if (i < last_position) {
        ++i;
      }
      return say(numberList[index_of(numberList, i)]);
    case Key::space: return say(tail_text(numberList, i));
    case Key::enter:
      if (i == -1) {
        return {};
      }
      flip(numberList, i);
      ++tries;
      return {.leave = false, .sound = flip_sound, .speech = tail_text(numberList, i)};
    default: i = -1; return {.leave = false, .sound = error_sound, .speech = {}};
  }
}

double round_to_hundredths(double seconds) {
  // The product is itself rounded, so it can land on a half that the time
  // does not hold (42.135 is 42.13499... in binary, yet its product is
  // 4213.5). fma gives back what that rounding dropped; only a time that is
  // exactly a half in hundredths, like 42.125, is a tie and goes to even.
  // This is how printf and Python's round treat the same time.
  const double hundredths = seconds * 100.0;
  const double dropped = std::fma(seconds, 100.0, -hundredths);
  double rounded = std::nearbyint(hundredths);
  if (dropped != 0.0 && std::fabs(hundredths - std::trunc(hundredths)) == 0.5) {
    rounded = dropped > 0.0 ? std::ceil(hundredths) : std::floor(hundredths);
  }
  return rounded / 100.0;
}

std::string tries_line(int tries) {
  // TRANSLATORS: the first line of a won play's result in the text reader;
  // %d is the number of flips. English says "tries" for every number, 1
  // included; use your language's forms.
  return lib::fill_in(lib::game_text_plural("Congratulations! You beat Pivotrix in %d tries.",
                                            "Congratulations! You beat Pivotrix in %d tries.",
                                            static_cast<unsigned long>(tries)),
                      {std::to_string(tries)});
}

std::string time_line(double endTime) {
  // Whole hundredths, so the minutes and the seconds split without error.
  const long long total = std::llround(endTime * 100.0);
  const long long minutes = total / 6000;
  const long long secondHundredths = total % 6000;
  // One decimal at least, two at most: 5.0, 5.4, 5.43.
  std::string seconds = std::to_string(secondHundredths / 100) + lib::decimal_separator() +
                        std::to_string(secondHundredths % 100 / 10);
  if (secondHundredths % 10 != 0) {
    seconds += std::to_string(secondHundredths % 10);
  }
  // TRANSLATORS: the second line of a won play's result; %d is the whole
  // minutes, %s the seconds with one or two decimals (5.0, 5.43), so the
  // word for seconds takes the form a fraction takes.
  return lib::fill_in(lib::game_text_plural("Your time was %d minute and %s seconds.",
                                            "Your time was %d minutes and %s seconds.",
                                            static_cast<unsigned long>(minutes)),
                      {std::to_string(minutes), seconds});
}

std::string play(const lib::SoundBank& sounds, std::vector<std::string> numberList) {
  // A digit key looks its digit up in the row, and the arrows count on nine places.
  const std::vector<std::string> ordered = ordered_row();
  if (!std::is_permutation(numberList.begin(), numberList.end(), ordered.begin(), ordered.end())) {
    throw std::invalid_argument("a puzzle's row holds the digits 1 to 9 once each");
  }
  lib::pause_menu_music();
  Puzzle puzzle{.numberList = std::move(numberList)};
  const double startTime = lib::now_seconds();
  show_row(puzzle);
  while (puzzle.numberList != ordered) {
    const lib::Event event = lib::wait_event();
    if (!event.keyPress) {
      continue;
    }
    const Reply reply = press_key(puzzle, event.key);
    if (reply.leave) {
      return "menu";
    }
    if (!reply.sound.empty()) {
      // A bank without the sound stays silent rather than failing the play.
      lib::play_sound(sounds, reply.sound);
    }
    if (!reply.speech.empty()) {
      lib::speak(reply.speech);
    }
    show_row(puzzle);
  }
  const double endTime = round_to_hundredths(lib::now_seconds() - startTime);
  std::vector<std::string> message{tries_line(puzzle.tries), time_line(endTime)};
  lib::display_text(message);
  lib::cut_scene(sounds, win_sound);
  return "menu";
}

std::string game(const lib::SoundBank& sounds, const std::string& /*mode*/) {
  std::vector<std::string> numberList = ordered_row();
  std::shuffle(numberList.begin(), numberList.end(), lib::random_engine());
  return play(sounds, std::move(numberList));
}

}  // namespace pivotrix
