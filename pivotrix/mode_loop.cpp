// SPDX-License-Identifier: GPL-3.0-or-later
#include "mode_loop.hpp"

#include <exception>
#include <iostream>
#include <liborvellegames/liborvellegames.hpp>

#include "puzzle.hpp"

namespace pivotrix {
namespace {

namespace lib = liborvellegames;

constexpr double loop_pause_seconds = 0.001;
constexpr double last_words_seconds = 10.0;

bool is_known_mode(const std::string& mode) {
  return mode == "menu" || mode == "start game" || mode == "learn sounds" || mode == "exit_game";
}

}  // namespace

const std::vector<std::string>& menu_entries() {
  static const std::vector<std::string> entries{"start game", "instructions", "donate",
                                                "credits",    "learn sounds", "exit_game"};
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

int run() {
  int status = 0;
  // Out here, so the sounds go when run() returns, while their library is
  // still loaded.
  lib::SoundBank sounds;
  try {
    lib::initialize_library();
    sounds = lib::initialize_gui("Pivotrix");
    const Screens screens{
        .menu = [] { return lib::game_menu(menu_entries()); },
        .game = [&sounds](const std::string& mode) { return game(sounds, mode); },
        .learnSounds = [&sounds] { return lib::learn_sounds(sounds); },
    };
    run_mode_loop(screens.menu(), screens);
  } catch (const lib::ExitRequest& request) {
    status = request.status;
  } catch (const std::exception& failure) {
    const std::string message = std::string("Pivotrix cannot go on: ") + failure.what();
    std::cerr << message << std::endl;
    // Heard to its end before the program ends, unless the voice is stuck.
    lib::speak_and_wait(message, last_words_seconds);
    status = 1;
  }
  return status;
}

}  // namespace pivotrix
