// SPDX-License-Identifier: GPL-3.0-or-later
// Playing from the sound bank: a plain sound, a cut scene and a random pick.
#include <algorithm>
#include <liborvellegames/liborvellegames.hpp>
#include <liborvellegames/platform/audio.hpp>
#include <random>
#include <regex>

#include "services.hpp"

namespace liborvellegames {
namespace {

// How often a cut scene looks at its sound once the sound is due to end:
// soon enough to notice the end at once, seldom enough not to spin.
constexpr int cut_scene_poll_ms = 2;

bool skips_cut_scene(const Event& event) {
  return event.keyPress &&
         (event.key == Key::escape || event.key == Key::enter || event.key == Key::space);
}

}  // namespace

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
  detail::discard_events();
  platform::stop_all_channels();
  platform::play_sound(sound->second, 0);
  // Asleep in the wait for a key until the sound should be over, then
  // watching closely for its end: polling all along keeps a core awake.
  const double endsAt = now_seconds() + platform::sound_length_seconds(sound->second);
  while (platform::any_channel_playing()) {
    const auto untilEndMs = static_cast<int>((endsAt - now_seconds()) * 1000.0);
    const auto event = detail::wait_event_timeout(std::max(cut_scene_poll_ms, untilEndMs));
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
