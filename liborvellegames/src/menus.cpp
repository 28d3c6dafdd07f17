// SPDX-License-Identifier: GPL-3.0-or-later
#include <iostream>
#include <liborvellegames/liborvellegames.hpp>
#include <liborvellegames/platform/desktop.hpp>
#include <map>
#include <stdexcept>

#include "data_paths.hpp"
#include "list_screen.hpp"
#include "music.hpp"
#include "services.hpp"
#include "sound_bank.hpp"
#include "strings.hpp"
#include "translation.hpp"

namespace liborvellegames {
namespace {

// Menu entries that run one of the library's own actions in place.
const std::map<std::string, void (*)(), std::less<>>& action_table() {
  static const std::map<std::string, void (*)(), std::less<>> actions{
      // TRANSLATORS: a main-menu entry, said as the player reaches it: the
      // game's instructions in the text reader.
      {translatable("instructions"), instructions},
      // TRANSLATORS: a main-menu entry: who made the game, in the text reader.
      {translatable("credits"), credits},
      // TRANSLATORS: a main-menu entry: opens the donation page in the browser.
      {translatable("donate"), donate},
      // TRANSLATORS: the main menu's entry that ends the game; its English
      // name is the action's, underscore and all.
      {translatable("exit_game"), exit_game},
  };
  return actions;
}

// Runs a built-in action. False when it failed or ended the program, in
// which case the menu hands the entry back.
bool run_action(void (*action)(), const std::string& entry) {
  try {
    action();
    return true;
  } catch (const ExitRequest&) {
    return false;
  } catch (const std::exception& failure) {
    // TRANSLATORS: printed when a menu entry's action fails; %1$s is the
    // entry, %2$s why.
    std::cerr << fill_in(detail::translated("The menu entry \"%1$s\" failed: %2$s"),
                         {entry, failure.what()})
              << std::endl;
  } catch (...) {
    // TRANSLATORS: printed when a menu entry's action fails; %s is the entry.
    std::cerr << fill_in(detail::translated("The menu entry \"%s\" failed."), {entry}) << std::endl;
  }
  return false;
}

// The sounds a player can learn: everything in the sounds directory but the intro and
// the menu music. A directory that has gone missing lists nothing.
std::vector<std::string> learnable_sound_files() {
  std::vector<std::string> soundFiles;
  try {
    soundFiles = detail::list_sound_files(detail::data_path(detail::sounds_directory));
  } catch (const std::runtime_error&) {
    return {};
  }
  // Listed files have keys; those of the library's own sounds, in any case.
  std::erase_if(soundFiles, [](const std::string& name) {
    const std::string key = detail::lower_case(*detail::sound_key(name));
    return key == detail::intro_sound || key == detail::menu_music_sound;
  });
  return soundFiles;
}

std::string wait_for_escape() {
  for (;;) {
    const Event event = wait_event();
    if (event.keyPress && event.key == Key::escape) {
      return "menu";
    }
    detail::discard_and_pause();
  }
}

}  // namespace

std::string game_menu(const std::vector<std::string>& options) {
  if (options.empty()) {
    throw std::invalid_argument("game_menu needs at least one entry");
  }
  detail::play_menu_music();
  std::vector<std::string> spoken;
  for (const std::string& entry : options) {
    spoken.push_back(detail::spoken_entry(entry, action_table().contains(entry)));
  }
  return detail::run_list_screen({
      .spokenEntries = spoken,
      .escape = []() -> std::string { exit_game(); },
      .moved =
          [&options](std::size_t i) {
            // The donation page keeps the music paused while its entry is chosen.
            if (options[i] != "donate") {
              detail::resume_menu_music();
            }
          },
      .enter = [&options](std::size_t i) -> detail::EnterResult {
        const auto action = action_table().find(options[i]);
        if (action == action_table().end() || !run_action(action->second, options[i])) {
          return {.leave = options[i]};
        }
        return {.leave = std::nullopt, .speakAgain = true};
      },
  });
}

std::string learn_sounds(const SoundBank& sounds) {
  pause_menu_music();
  std::vector<std::string> names;
  for (const std::string& file : learnable_sound_files()) {
    names.push_back(detail::browser_sound_name(file));
  }
  // The game's catalogue names the sounds it knows; any other keeps its file's name.
  std::vector<std::string> spoken;
  for (const std::string& name : names) {
    spoken.push_back(game_text(name.c_str()));
  }
  if (names.empty()) {
    // TRANSLATORS: said by the sound browser ("learn sounds") when the game
    // has no sounds to play.
    speak(detail::translated("There are no sounds to learn. Press escape to go back to the menu."));
    return wait_for_escape();
  }
  return detail::run_list_screen({
      .spokenEntries = spoken,
      .escape = [] { return std::string("menu"); },
      .moved = [](std::size_t) {},
      .enter = [&](std::size_t i) -> detail::EnterResult {
        if (play_sound(sounds, names[i])) {
          return {};
        }
        // TRANSLATORS: said by the sound browser when the chosen sound cannot play.
        speak(detail::translated("Could not play sound."));
        return {.leave = std::nullopt, .speakAgain = true};
      },
  });
}

void set_game_identity(GameIdentity identity) {
  detail::library_state().identity = std::move(identity);
}

const GameIdentity& game_identity() { return detail::library_state().identity; }

std::string donation_url() { return game_identity().donationUrl; }

void donate() {
  pause_menu_music();
  if (donation_url().empty()) {
    // TRANSLATORS: said by the "donate" entry of a game that names no
    // donation page.
    speak(detail::translated("This game takes no donations."));
    return;
  }
  // A failure comes when the menu waits again, after it has said "donate".
  platform::open_url(donation_url(), detail::services().browser, [] {
    // TRANSLATORS: said and printed when "donate" cannot open the web browser.
    const std::string_view failure = detail::translated("Could not open the web browser.");
    std::cerr << failure << std::endl;
    speak(failure);
  });
}

}  // namespace liborvellegames
