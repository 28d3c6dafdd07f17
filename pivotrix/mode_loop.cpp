// SPDX-License-Identifier: GPL-3.0-or-later
#include "mode_loop.hpp"

#include <liborvellegames/liborvellegames.hpp>

#include "puzzle.hpp"

namespace pivotrix {
namespace {

namespace lib = liborvellegames;

constexpr double loop_pause_seconds = 0.001;

// The credits' maker and the page of the main menu's "donate" entry.
lib::GameIdentity identity() {
  return {.maker = "Harrowmere",
          .donationUrl =
              "https://www.paypal.com/cgi-bin/webscr?cmd=_donations&business="
              "donations@orvelle-games.com&lc=US&item_name=Donation+to+Orvelle+Games"
              "&no_note=0&cn=&currency_code=USD"
              "&bn=PP-DonationsBF:btn_donateCC_LG.gif:NonHosted"};
}

bool is_known_mode(const std::string& mode) {
  return mode == "menu" || mode == "start game" || mode == "learn sounds" || mode == "exit_game";
}

}  // namespace

const std::vector<std::string>& menu_entries() {
  static const std::vector<std::string> entries{
      // TRANSLATORS: the main menu's first entry, said as the player reaches
      // it: starts a play of the puzzle.
      lib::translatable("start game"), "instructions", "donate", "credits",
      // TRANSLATORS: a main-menu entry: the sound browser, where each of the
      // game's sounds is heard by name.
      lib::translatable("learn sounds"), "exit_game"};
  return entries;
}

void run_mode_loop(std::string mode, const Screens& screens) {
  while (mode != "exit_game") {
    // Each test acts on the mode the one before it left, in the same pass.
    if (mode == "menu") {
      mode = screens.menu();
    }
    if (mode == "start game") {
      mode = screens.game(mode);
    }
    if (mode == "learn sounds") {
      mode = screens.learnSounds();
    }
    if (!is_known_mode(mode)) {
      mode = "menu";
    }
    lib::sleep_seconds(loop_pause_seconds);
  }
}

void whole_game() {
  lib::use_game_catalogue("pivotrix");
  lib::set_game_identity(identity());
  lib::initialize_library();
  const lib::SoundBank sounds = lib::initialize_gui("Pivotrix");
  const Screens screens{
      .menu = [] { return lib::game_menu(menu_entries()); },
      .game = [&sounds](const std::string& mode) { return game(sounds, mode); },
      .learnSounds = [&sounds] { return lib::learn_sounds(sounds); },
  };
  run_mode_loop(screens.menu(), screens);
}

}  // namespace pivotrix
