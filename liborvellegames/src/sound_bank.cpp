// The sound bank and the two ways to play from it beyond a plain sound: cut
// scenes and random picks.
#include "sound_bank.hpp"

#include <iostream>
#include <random>
#include <regex>
#include <stdexcept>

#include "strings.hpp"

namespace liborvellegames {
namespace {

// How long a cut scene waits for a key before it looks at the sound again:
// short enough to notice the sound's end at once, long enough not to spin.
constexpr int cut_scene_poll_ms = 2;

bool skips_cut_scene(const Event& event) {
  return event.key_press &&
         (event.key == Key::escape || event.key == Key::enter || event.key == Key::space);
}

}  // namespace

namespace detail {

std::optional<std::string> sound_key(std::string_view fileName) {
  const auto first_dot = fileName.find('.');
  if (first_dot == std::string_view::npos) {
    return std::nullopt;
  }
  const auto second_piece = fileName.substr(first_dot + 1);
  const auto extension = lower_case(second_piece.substr(0, second_piece.find('.')));
  if (extension != "ogg" && extension != "wav") {
    return std::nullopt;
  }
  return std::string(fileName.substr(0, first_dot));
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

bool play_sound(const SoundBank& sounds, const std::string& soundName) {
  const auto sound = sounds.find(soundName);
  if (sound == sounds.end()) {
    return false;
  }
  platform::play_sound(sound->second);
  return true;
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
    if (event && skips_cut_scene(*event)) {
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
  const std::string& chosen = matches[pick(random_engine())];
  if (interrupt) {
    cut_scene(sounds, chosen);
    return;
  }
  const Sound& sound = sounds.at(chosen);
  platform::play_sound(sound);
  if (pause) {
    sleep_seconds(platform::sound_length_seconds(sound));
  }
}

}  // namespace liborvellegames
