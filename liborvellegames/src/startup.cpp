#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iostream>
#include <liborvellegames/platform/audio.hpp>
#include <liborvellegames/platform/desktop.hpp>
#include <liborvellegames/platform/events.hpp>
#include <random>
#include <regex>
#include <stdexcept>

#include "internal.hpp"

namespace liborvellegames {
namespace {

SDL_Window* window = nullptr;

constexpr int window_width = 320;
constexpr int window_height = 200;
// How long a cut scene waits for a key before it looks at the sound again:
// short enough to notice the sound's end at once, long enough not to spin.
constexpr int cut_scene_poll_ms = 2;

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

void open_window(const std::string& title) {
  // SDL would turn Ctrl+C in a terminal into a close request, which the
  // game ignores; without its handlers the signal still ends the program.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_EVENTS) != 0) {
    throw std::runtime_error(std::string("cannot start SDL: ") + SDL_GetError());
  }
  window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                            window_width, window_height, SDL_WINDOW_SHOWN);
  if (window == nullptr) {
    throw std::runtime_error(std::string("cannot open the window: ") + SDL_GetError());
  }
  platform::prepare_sdl_events();
}

void play_intro(const SoundBank& sounds) {
  const auto intro = sounds.find("game-intro");
  if (intro == sounds.end()) {
    return;
  }
  platform::play_sound(intro->second);
  // Keys pressed meanwhile stay queued for the first screen.
  platform::sleep_seconds(platform::sound_length_seconds(intro->second));
}

}  // namespace

namespace detail {

std::string lower_case(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

std::optional<std::string> sound_key(std::string_view fileName) {
  const auto firstDot = fileName.find('.');
  if (firstDot == std::string_view::npos) {
    return std::nullopt;
  }
  const auto secondPiece = fileName.substr(firstDot + 1);
  const auto extension = lower_case(secondPiece.substr(0, secondPiece.find('.')));
  if (extension != "ogg" && extension != "wav") {
    return std::nullopt;
  }
  return std::string(fileName.substr(0, firstDot));
}

std::vector<std::string> list_sound_files(const std::filesystem::path& directory) {
  std::error_code error;
  std::filesystem::directory_iterator listing(directory, error);
  if (error) {
    throw std::runtime_error("cannot read the sounds directory \"" + directory.string() +
                             "\": " + error.message());
  }
  std::vector<std::string> names;
  for (const auto& entry : listing) {
    std::string name = entry.path().filename().string();
    if (sound_key(name) && entry.is_regular_file(error)) {
      names.push_back(std::move(name));
    }
  }
  return names;
}

SoundBank load_sound_bank(const std::filesystem::path& directory) {
  SoundBank bank;
  for (const auto& name : list_sound_files(directory)) {
    try {
      bank[*sound_key(name)] = platform::load_sound((directory / name).string());
    } catch (const std::runtime_error& failure) {
      std::cerr << "warning: skipping a sound: " << failure.what() << std::endl;
    }
  }
  return bank;
}

}  // namespace detail

SoundBank initialize_gui(const std::string& gameTitle) {
  const auto paths = detail::settings_paths(
      detail::config_home(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")), gameTitle);
  create_settings_directory(paths.gamePath);
  platform::seed_random_engine();
  detail::set_settings_state(paths, gameTitle);
  open_window(gameTitle);
  platform::open_mixer();
  SoundBank sounds = detail::load_sound_bank("sounds/");
  play_intro(sounds);
  platform::keep_only_key_presses();
  return sounds;
}

void exit_game() {
  detail::close_speech();
  platform::stop_music();
  platform::close_mixer();
  if (window != nullptr) {
    SDL_DestroyWindow(window);
    window = nullptr;
  }
  SDL_Quit();
  throw ExitRequest{0};
}

void cut_scene(const SoundBank& sounds, const std::string& soundName) {
  const auto sound = sounds.find(soundName);
  if (sound == sounds.end()) {
    return;
  }
  platform::discard_events();
  platform::stop_all_channels();
  platform::play_sound(sound->second, 0);
  while (platform::any_channel_playing()) {
    const auto event = platform::wait_event_timeout(cut_scene_poll_ms);
    if (event && event->key_press &&
        (event->key == platform::Key::escape || event->key == platform::Key::enter ||
         event->key == platform::Key::space)) {
      platform::stop_all_channels();
    }
  }
}

void play_random(const SoundBank& sounds, const std::string& soundName, bool pause,
                 bool interrupt) {
  const std::regex prefix("^" + soundName + ".*");
  std::vector<std::string> matches;
  for (const auto& [name, sound] : sounds) {
    if (std::regex_search(name, prefix, std::regex_constants::match_continuous)) {
      matches.push_back(name);
    }
  }
  if (matches.empty()) {
    return;
  }
  std::uniform_int_distribution<std::size_t> pick(0, matches.size() - 1);
  const std::string& chosen = matches[pick(platform::random_engine())];
  if (interrupt) {
    cut_scene(sounds, chosen);
    return;
  }
  const Sound& sound = sounds.at(chosen);
  platform::play_sound(sound);
  if (pause) {
    platform::sleep_seconds(platform::sound_length_seconds(sound));
  }
}

}  // namespace liborvellegames
