// Start-up and the one orderly way out.
#include <cstdlib>
#include <liborvellegames/liborvellegames.hpp>
#include <liborvellegames/platform/window.hpp>
#include <stdexcept>

#include "settings.hpp"
#include "sound_bank.hpp"
#include "speech.hpp"

namespace liborvellegames {
namespace {

constexpr int window_width = 320;
constexpr int window_height = 200;

void create_settings_directory(const std::string& path) {
  std::error_code error;
  if (std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
    return;
  }
  std::filesystem::create_directories(path, error);
  if (error) {
    throw std::runtime_error("cannot create the settings directory " + path + ": " +
                             error.message());
  }
}

void play_intro(const SoundBank& sounds) {
  const auto intro = sounds.find("game-intro");
  if (intro == sounds.end()) {
    return;
  }
  platform::play_sound(intro->second);
  // Keys pressed meanwhile stay queued for the first screen.
  sleep_seconds(platform::sound_length_seconds(intro->second));
}

}  // namespace

SoundBank initialize_gui(const std::string& gameTitle) {
  const auto paths =
      detail::settings_paths(detail::config_home(std::getenv("XDG_CONFIG_HOME"),
                                                 std::getenv("HOME"), detail::account_home),
                             gameTitle);
  create_settings_directory(paths.gamePath);
  platform::seed_random_engine();
  detail::set_settings_state(paths, gameTitle);
  // Decoding needs neither the window nor the mixer, so it runs on the other
  // cores while they start; the bank itself is built after the mixer.
  detail::SoundLoading loading = detail::start_loading_sounds("sounds/");
  platform::open_window(gameTitle, window_width, window_height);
  platform::open_mixer();
  SoundBank sounds = detail::finish_loading_sounds(std::move(loading));
  play_intro(sounds);
  platform::keep_only_key_presses();
  return sounds;
}

void exit_game() {
  detail::close_speech();
  platform::stop_music();
  platform::close_mixer();
  platform::shut_down_sdl();
  throw ExitRequest{0};
}

}  // namespace liborvellegames
