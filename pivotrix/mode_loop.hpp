// SPDX-License-Identifier: GPL-3.0-or-later
// The program's entry and its mode loop, which hands control to the main
// menu, the puzzle or the sound browser by the mode each hands back.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pivotrix {

// The main menu's entries, in order.
const std::vector<std::string>& menu_entries();

// The screens the mode loop runs; each takes the current mode and hands
// back the next one.
struct Screens {
  std::function<std::string()> menu;
  std::function<std::string(const std::string& mode)> game;
  std::function<std::string()> learnSounds;
};

// Runs modes until "exit_game". A mode the loop does not know can only come
// from a failed menu action and leads back to the menu.
void run_mode_loop(std::string mode, const Screens& screens);

// The whole game: start-up, the first menu and the mode loop, until the
// game ends; liborvellegames::run() turns its end into the exit status.
void whole_game();

}  // namespace pivotrix
