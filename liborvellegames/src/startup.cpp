// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up and the one orderly way out.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <liborvellegames/liborvellegames.hpp>
#include <liborvellegames/platform/audio.hpp>
#include <liborvellegames/platform/events.hpp>
#include <liborvellegames/platform/file_names.hpp>
#include <liborvellegames/platform/speech_language.hpp>
#include <liborvellegames/platform/window.hpp>
#include <stdexcept>

#include "braille.hpp"
#include "data_paths.hpp"
#include "services.hpp"
#include "settings.hpp"
#include "sound_bank.hpp"
#include "speech.hpp"
#include "translation.hpp"

namespace liborvellegames {
namespace {

constexpr int window_width = 320;
constexpr int window_height = 200;
// The longest the last words may hold up the end of the program.
constexpr double last_words_seconds = 10.0;

void create_settings_directory(const std::string& path) {
  const auto directory = platform::path_from_utf8(path);
  std::error_code error;
  if (std::filesystem::exists(std::filesystem::symlink_status(directory, error))) {
    return;
  }
  std::filesystem::create_directories(directory, error);
  if (error) {
    const char* const why =
        // TRANSLATORS: why the game cannot start, after "<game> cannot go on: ";
        // %1$s is the folder, %2$s the system's reason.
        detail::translated("cannot create the settings directory %1$s: %2$s");
    throw std::runtime_error(fill_in(why, {path, error.message()}));
  }
}

}  // namespace

void initialize_library() {
  detail::start_translations();
  platform::set_speech_language(detail::speech_language_tag(detail::text_language()));
  if (!detail::choose_speech_provider(detail::services().speech)) {
    // TRANSLATORS: printed, not said, when the game finds no voice at all.
    std::cout << detail::translated("No other speech providers found.") << std::endl;
    throw ExitRequest{0};
  }
  detail::open_braille();
  detail::clear_settings_stores();
}

SoundBank initialize_gui(const std::string& gameTitle) {
  const auto paths = detail::settings_paths(detail::services().configurationHome(), gameTitle);
  create_settings_directory(paths.gamePath);
  detail::seed_random_engine();
  detail::set_settings_state(paths, gameTitle);
  // The keyboard went with the window system: the player hears why the game
  // ends, through the voice, which does not depend on it.
  platform::set_display_lost_handler([gameTitle] {
    const char* const pattern = detail::translated(
        // TRANSLATORS: said and printed as the game ends when the desktop
        // session has gone; %s is the game's name.
        "%s cannot go on: the graphical desktop session has ended, so the keyboard cannot be "
        "read.");
    const std::string message = fill_in(pattern, {gameTitle});
    std::cerr << message << std::endl;
    speak_and_wait(message, last_words_seconds);
  });
  platform::open_window(gameTitle, window_width, window_height);
  // Helper threads decode the bank while the mixer opens and the intro
  // plays; this thread decodes the intro itself, so it starts at once. The
  // bank is built in listing order all the same.
  detail::SoundLoading loading = detail::start_loading_sounds(
      detail::sounds_directory, detail::core_count(), detail::intro_sound);
  platform::open_mixer();
  const auto intro = detail::sound_ahead_of_bank(loading, detail::intro_sound);
  const double introBegan = now_seconds();
  if (intro) {
    platform::play_sound(*intro);
  }
  SoundBank sounds = detail::finish_loading_sounds(std::move(loading));
  if (intro) {
    // Keys pressed meanwhile stay queued for the first screen.
    const double played = now_seconds() - introBegan;
    sleep_seconds(std::max(0.0, platform::sound_length_seconds(*intro) - played));
  }
  platform::keep_only_key_presses();
  return sounds;
}

void exit_game() {
  detail::close_speech();
  detail::close_braille();
  platform::stop_music();
  platform::close_mixer();
  platform::shut_down_sdl();
  throw ExitRequest{0};
}

}  // namespace liborvellegames
