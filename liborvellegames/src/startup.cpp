// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up and the one orderly way out.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <liborvellegames/liborvellegames.hpp>
#include <liborvellegames/platform/audio.hpp>
#include <liborvellegames/platform/events.hpp>
#include <liborvellegames/platform/file_names.hpp>
#include <liborvellegames/platform/speech_language.hpp>
#include <liborvellegames/platform/window.hpp>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "braille.hpp"
#include "data_paths.hpp"
#include "library_state.hpp"
#include "music.hpp"
#include "services.hpp"
#include "settings.hpp"
#include "sound_bank.hpp"
#include "speech.hpp"
#include "translation.hpp"
#include "volume.hpp"

namespace liborvellegames {
namespace {

constexpr int window_width = 320;
constexpr int window_height = 200;
// The longest the last words may hold up the end of the program.
constexpr double last_words_seconds = 10.0;

// The longest the notice that settings are not kept may hold up the first
// screen.
constexpr double notice_seconds = 10.0;

namespace fs = std::filesystem;

// Makes the settings directory `path` below the configuration home
// `configHome`, which may be made too, but not the folder it belongs in: a
// home that does not exist is not invented. An error when it cannot.
std::error_code create_settings_directory(const std::string& configHome, const std::string& path) {
  const auto directory = platform::path_from_utf8(path);
  std::error_code error;
  if (fs::exists(fs::symlink_status(directory, error))) {
    return {};
  }
  // "/home/player/.config/" names the same folder as "/home/player/.config".
  auto home = platform::path_from_utf8(configHome);
  if (!home.has_filename()) {
    home = home.parent_path();
  }
  if (!fs::is_directory(home.parent_path(), error)) {
    return error ? error : std::make_error_code(std::errc::no_such_file_or_directory);
  }
  fs::create_directories(directory, error);
  return error;
}

// Why the settings directory cannot be made, in a few words a player hears.
std::string reason_in_words(const std::error_code& error) {
  if (error == std::errc::not_a_directory || error == std::errc::file_exists) {
    // TRANSLATORS: why the settings are not kept, said after "<game> will not
    // keep its settings after this game: ".
    return detail::translated("a file stands where its settings folder should be");
  }
  if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted ||
      error == std::errc::read_only_file_system) {
    // TRANSLATORS: why the settings are not kept (as above).
    return detail::translated("its settings folder may not be written");
  }
  if (error == std::errc::no_such_file_or_directory) {
    // TRANSLATORS: why the settings are not kept (as above).
    return detail::translated("the folder that should hold its settings does not exist");
  }
  // TRANSLATORS: why the settings are not kept (as above); %s is the system's reason.
  const char* const cannot = detail::translated("its settings folder cannot be made (%s)");
  return fill_in(cannot, {error.message()});
}

}  // namespace

namespace detail {

void bind_on_first_use() {
  if (library_state().speech.stage == SpeechState::Stage::unchosen) {
    initialize_library();
  }
}

}  // namespace detail

void initialize_library() {
  // Bound already, on first use or by an earlier call: the voices stay open.
  if (detail::library_state().speech.stage == detail::SpeechState::Stage::chosen) {
    return;
  }
  detail::start_translations();
  platform::set_speech_language(detail::speech_language_tag(detail::text_language()));
  std::string noPlayerVoice;
  if (auto voice = platform::read_player_voice(noPlayerVoice)) {
    platform::set_player_voice(std::move(*voice));
  } else if (!noPlayerVoice.empty()) {
    const char* const passedOver =
        // TRANSLATORS: printed at start-up when the settings of the player's
        // screen reader, which give the voice the game speaks with, cannot be
        // used; %s says why (in English, from the system). The game speaks
        // with the default voice.
        detail::translated("The screen reader's voice settings are passed over: %s");
    std::cerr << fill_in(passedOver, {noPlayerVoice}) << std::endl;
  }
  if (!detail::choose_speech_provider(detail::services().speech)) {
    // TRANSLATORS: printed, not said, when the game finds no voice at all.
    std::cout << detail::translated("No other speech providers found.") << std::endl;
    throw ExitRequest{0};
  }
  detail::open_braille();
  detail::clear_settings_stores();
}

SoundBank initialize_gui(const std::string& gameTitle) {
  detail::bind_on_first_use();
  // Without any configuration home (no HOME, an account the password
  // database does not know) the settings folder has no place at all.
  std::string configHome;
  std::string noConfigHome;
  try {
    configHome = detail::services().configurationHome();
  } catch (const std::runtime_error& error) {
    noConfigHome = error.what();
  }
  const auto paths = detail::settings_paths(configHome, gameTitle);
  // The game plays without its settings folder: the settings last the run.
  const std::error_code settingsFolder =
      noConfigHome.empty() ? create_settings_directory(configHome, paths.gamePath)
                           : std::make_error_code(std::errc::no_such_file_or_directory);
  detail::seed_random_engine();
  detail::set_settings_state(paths, gameTitle, !settingsFolder);
  detail::find_data_folder();
  const std::vector<std::string> unreadSettings = detail::load_settings_stores();
  // The keyboard went with the window system: the player hears why the game
  // ends, through the voices opened at start-up, which do not depend on it.
  const char* const displayLost = detail::translated(
      // TRANSLATORS: said and printed as the game ends when the desktop
      // session has gone; %s is the game's name.
      "%s cannot go on: the graphical desktop session has ended, so the keyboard cannot be "
      "read.");
  const std::string lastWord = fill_in(displayLost, {gameTitle});
  platform::set_display_lost_handler(lastWord,
                                     [lastWord] { speak_and_wait(lastWord, last_words_seconds); });
  platform::open_window(gameTitle, window_width, window_height);
  // Before the helper threads and the mixer's: the window system's start
  // reads less while no other thread runs, and the voices in reserve may set
  // the locale as they open.
  detail::open_reserve_voices();
  // Helper threads decode the bank while the mixer opens and the intro
  // plays; this thread decodes the intro itself, so it starts at once. The
  // bank is built in listing order all the same.
  detail::SoundLoading loading = detail::start_loading_sounds(
      detail::data_path(detail::sounds_directory), detail::core_count(), detail::intro_sound);
  platform::open_mixer();
  detail::apply_group_volumes();
  const auto intro = detail::sound_ahead_of_bank(loading, detail::intro_sound);
  const double introBegan = now_seconds();
  if (intro) {
    platform::play_sound(*intro);
  }
  SoundBank sounds = detail::finish_loading_sounds(std::move(loading));
  detail::use_menu_music_of(sounds);
  if (intro) {
    // Keys pressed meanwhile stay queued for the first screen.
    const double played = now_seconds() - introBegan;
    sleep_seconds(std::max(0.0, platform::sound_length_seconds(*intro) - played));
  }
  if (settingsFolder) {
    const char* const pattern =
        // TRANSLATORS: said and printed after the intro when the settings
        // folder cannot be made; %1$s is the game's name, %2$s why.
        detail::translated("%1$s will not keep its settings after this game: %2$s.");
    const std::string notice = fill_in(pattern, {gameTitle, reason_in_words(settingsFolder)});
    std::cerr << notice << " ("
              << (noConfigHome.empty() ? paths.gamePath + ": " + settingsFolder.message()
                                       : noConfigHome)
              << ")" << std::endl;
    speak_and_wait(notice, notice_seconds);
  }
  if (!unreadSettings.empty()) {
    const char* const pattern =
        // TRANSLATORS: said and printed after the intro when a settings file
        // is there but cannot be read; %s is the game's name.
        detail::translated(
            "%s cannot read its settings, so it plays with the usual ones and "
            "leaves the settings file as it is.");
    const std::string notice = fill_in(pattern, {gameTitle});
    std::cerr << notice;
    for (const auto& why : unreadSettings) {
      std::cerr << " (" << why << ")";
    }
    std::cerr << std::endl;
    speak_and_wait(notice, notice_seconds);
  }
  platform::keep_only_key_presses();
  return sounds;
}

int run(const std::function<void()>& game) {
  try {
    game();
    return 0;
  } catch (const ExitRequest& request) {
    return request.status;
  } catch (const std::exception& failure) {
    const std::string message =
        game_name().empty()
            ? std::string(failure.what())
            // TRANSLATORS: said and printed as a game ends on a failure; %1$s is
            // the game's name, %2$s says what failed.
            : fill_in(detail::translated("%1$s cannot go on: %2$s"), {game_name(), failure.what()});
    std::cerr << message << std::endl;
    try {
      // Heard to its end before the program ends, unless the voice is stuck.
      speak_and_wait(message, last_words_seconds);
    } catch (const ExitRequest&) {
      // No voice at all: the message is printed, and that has been said too.
    } catch (const std::exception&) {
      // The voice failed as well: the message is printed.
    }
    return 1;
  }
}

void exit_game() {
  detail::close_speech();
  detail::close_braille();
  detail::stop_menu_music();
  platform::close_mixer();
  platform::shut_down_sdl();
  throw ExitRequest{0};
}

}  // namespace liborvellegames
