// SPDX-License-Identifier: GPL-3.0-or-later
// The reversal puzzle: one play, from the shuffle to the win cut scene.
//
// The rules are plain functions over a small struct, so they run without a
// window; play() and game() are the thin screen around them.
#pragma once

#include <liborvellegames/liborvellegames.hpp>
#include <string>
#include <vector>

namespace pivotrix {

// A row being put in order and the cursor on it.
struct Puzzle {
  std::vector<std::string> numberList;  // "1" to "9", one digit each
  int i = 0;                            // cursor position; -1 after an unknown key
  int tries = 0;                        // flips made
};

// What the screen does after a key press. Empty texts mean nothing.
struct Reply {
  bool leave = false;  // back to the menu at once
  std::string sound;   // the bank sound to start on a free channel
  std::string speech;  // what to say
};

// "1" to "9" in order: the row that wins.
std::vector<std::string> ordered_row();

// Applies one key press to the puzzle and tells what the player hears.
Reply press_key(Puzzle& puzzle, liborvellegames::Key key);

// `seconds` rounded to hundredths. An exact half goes to the even hundredth.
double round_to_hundredths(double seconds);

// "Congratulations! You beat Pivotrix in <tries> tries."
std::string tries_line(int tries);

// "Your time was <m> minute(s) and <s> seconds." for a time in seconds,
// already rounded to hundredths.
std::string time_line(double endTime);

// Pauses the music and lets the player put `numberList` in order, with the
// flips and errors heard from `sounds`. On a win, shows the result in the
// text reader and plays the "win" cut scene. Returns "menu", also when the
// player leaves with Escape.
// @throws std::invalid_argument when `numberList` is not the digits "1" to "9"
//         once each, before anything is played or said.
std::string play(const liborvellegames::SoundBank& sounds, std::vector<std::string> numberList);

// A play over a freshly shuffled row. `mode` is the menu entry that led
// here; there is one way to play, so it is not looked at. Returns "menu".
std::string game(const liborvellegames::SoundBank& sounds, const std::string& mode);

}  // namespace pivotrix
