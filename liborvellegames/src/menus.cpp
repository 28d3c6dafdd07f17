#include <iostream>
#include <liborvellegames/platform/audio.hpp>
#include <liborvellegames/platform/desktop.hpp>
#include <liborvellegames/platform/events.hpp>
#include <map>
#include <stdexcept>

#include "internal.hpp"

namespace liborvellegames {
namespace {

using platform::Key;

constexpr std::string_view menu_music_path = "sounds/music_menu.ogg";
// 0.75 of full volume on SDL_mixer's scale of 0 to 128.
constexpr int menu_music_volume = 96;

// The account that receives donations made through the donation page.
constexpr std::string_view donation_account = "donations@orvelle-games.com";

// Menu entries that run one of the library's own actions in place.
const std::map<std::string, void (*)(), std::less<>>& action_table() {
  static const std::map<std::string, void (*)(), std::less<>> actions{
      {"instructions", instructions},
      {"credits", credits},
      {"donate", donate},
      {"exit_game", exit_game},
  };
  return actions;
}

void start_or_resume_music() {
  if (platform::music_started()) {
    platform::resume_music();
  } else {
    // Without the music file the menu still works, only silently.
    platform::start_music(std::string(menu_music_path), menu_music_volume);
  }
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
    std::cerr << "The menu entry \"" << entry << "\" failed: " << failure.what() << std::endl;
  } catch (...) {
    std::cerr << "The menu entry \"" << entry << "\" failed." << std::endl;
  }
  return false;
}

// The sounds a player can learn: everything in "sounds/" but the intro and
// the menu music. A directory that has gone missing lists nothing.
std::vector<std::string> learnable_sound_files() {
  std::vector<std::string> soundFiles;
  try {
    soundFiles = detail::list_sound_files("sounds/");
  } catch (const std::runtime_error&) {
    return {};
  }
  std::erase_if(soundFiles, [](const std::string& name) {
    const std::string piece = detail::lower_case(name.substr(0, name.find('.')));
    return piece == "game-intro" || piece == "music_menu";
  });
  return soundFiles;
}

// A file name without its last four characters: the dot and the extension.
std::string spoken_sound_name(const std::string& fileName) {
  return fileName.substr(0, fileName.size() >= 4 ? fileName.size() - 4 : 0);
}

std::string wait_for_escape() {
  for (;;) {
    const auto event = platform::wait_event();
    if (event.key_press && event.key == Key::escape) {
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
  start_or_resume_music();
  const int last = static_cast<int>(options.size()) - 1;
  int i = 0;
  int j = -1;
  for (;;) {
    if (i != j) {
      speak(options[i]);
      j = i;
    }
    const auto event = platform::wait_event();
    if (event.key_press) {
      switch (event.key) {
        case Key::escape: exit_game();
        case Key::down:
          if (i < last) {
            ++i;
            if (options[i] != "donate") {
              platform::resume_music();
            }
          }
          break;
        case Key::up:
          if (i > 0) {
            --i;
            if (options[i] != "donate") {
              platform::resume_music();
            }
          }
          break;
        case Key::enter: {
          j = -1;
          const auto action = action_table().find(options[i]);
          if (action == action_table().end() || !run_action(action->second, options[i])) {
            return options[i];
          }
          // Straight back to speaking the entry: nothing is discarded.
          continue;
        }
        default: break;
      }
    }
    detail::discard_and_pause();
  }
}

std::string learn_sounds(const SoundBank& sounds) {
  platform::pause_music();
  int i = 0;
  const std::vector<std::string> soundFiles = learnable_sound_files();
  int j = -1;
  if (soundFiles.empty()) {
    speak("There are no sounds to learn. Press escape to go back to the menu.");
    return wait_for_escape();
  }
  const int last = static_cast<int>(soundFiles.size()) - 1;
  for (;;) {
    if (i != j) {
      speak(spoken_sound_name(soundFiles[i]));
      j = i;
    }
    const auto event = platform::wait_event();
    if (event.key_press) {
      switch (event.key) {
        case Key::escape: return "menu";
        case Key::down:
          if (i < last) {
            ++i;
          }
          break;
        case Key::up:
          if (i > 0) {
            --i;
          }
          break;
        case Key::enter: {
          // A sound that finds every channel busy is simply not heard.
          const auto sound = sounds.find(spoken_sound_name(soundFiles[i]));
          if (sound == sounds.end()) {
            j = -1;
            speak("Could not play sound.");
          } else {
            platform::play_sound(sound->second);
          }
          continue;
        }
        default: break;
      }
    }
    detail::discard_and_pause();
  }
}

std::string donation_url() {
  return "https://www.paypal.com/cgi-bin/webscr?cmd=_donations&business=" +
         std::string(donation_account) +
         "&lc=US&item_name=Donation+to+Orvelle+Games&no_note=0&cn=&currency_code=USD"
         "&bn=PP-DonationsBF:btn_donateCC_LG.gif:NonHosted";
}

void donate() {
  platform::pause_music();
  platform::open_url(donation_url());
}

}  // namespace liborvellegames
