// SPDX-License-Identifier: GPL-3.0-or-later
// Playing from the sound bank: a plain sound, a cut scene and a random pick.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <liborvellegames/liborvellegames.hpp>
#include <liborvellegames/platform/audio.hpp>
#include <random>
#include <regex>
#include <stdexcept>
#include <string>

#include "services.hpp"

namespace liborvellegames {
namespace {

// How often a cut scene looks at its sound once the sound is due to end:
// soon enough to notice the end at once, seldom enough not to spin.
constexpr int cut_scene_poll_ms = 2;

// Straight behind, a placed sound plays this much of its volume ahead.
constexpr double behind_volume = 0.7;

bool skips_cut_scene(const Event& event) {
  return event.keyPress &&
         (event.key == Key::escape || event.key == Key::enter || event.key == Key::space);
}

// What a game set for the sound on each channel; the mixer's levels follow
// from it.
struct Placement {
  double volume = 1.0;
  double pan = 0.0;
  double nearness = 1.0;  // what the distance and the side leave of the volume
};
std::array<Placement, platform::channel_count> placements;

double checked(double value, double low, double high, const char* what) {
  if (std::isnan(value)) {
    throw std::invalid_argument(std::string(what) + " is not a number");
  }
  return std::clamp(value, low, high);
}

// A pan as the loudness of either side: the middle plays both at full, as a
// sound without a pan does.
platform::ChannelLevels levels_of(const Placement& placement) {
  return {.volume = placement.volume * placement.nearness,
          .left = std::min(1.0, 1.0 - placement.pan),
          .right = std::min(1.0, 1.0 + placement.pan)};
}

bool current(const SoundHandle& handle) {
  return platform::channel_playing(handle.channel) &&
         platform::sounds_started_on(handle.channel) == handle.serial;
}

// Changes what the handle's sound was set to, when it still plays.
template <typename Change>
void change_placement(const SoundHandle& handle, Change change) {
  if (!current(handle)) {
    return;
  }
  Placement& placement = placements.at(static_cast<std::size_t>(handle.channel));
  change(placement);
  platform::set_channel_levels(handle.channel, levels_of(placement));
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

std::optional<SoundHandle> play_sound(const SoundBank& sounds, const std::string& soundName,
                                      const SoundOptions& options) {
  const Placement placement{.volume = checked(options.volume, 0.0, 1.0, "the volume"),
                            .pan = checked(options.pan, -1.0, 1.0, "the pan")};
  const auto sound = sounds.find(soundName);
  if (sound == sounds.end()) {
    return std::nullopt;
  }
  const int channel = platform::play_sound(sound->second, -1, levels_of(placement), options.loop);
  if (channel < 0) {
    return std::nullopt;
  }
  placements.at(static_cast<std::size_t>(channel)) = placement;
  return SoundHandle{.channel = channel, .serial = platform::sounds_started_on(channel)};
}

bool sound_playing(const SoundHandle& handle) { return current(handle); }

void stop_sound(const SoundHandle& handle) {
  if (current(handle)) {
    platform::stop_channel(handle.channel);
  }
}

void set_pan(const SoundHandle& handle, double pan) {
  const double checkedPan = checked(pan, -1.0, 1.0, "the pan");
  change_placement(handle, [checkedPan](Placement& placement) { placement.pan = checkedPan; });
}

void set_volume(const SoundHandle& handle, double volume) {
  const double checkedVolume = checked(volume, 0.0, 1.0, "the volume");
  change_placement(handle,
                   [checkedVolume](Placement& placement) { placement.volume = checkedVolume; });
}

void set_position(const SoundHandle& handle, double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) {
    throw std::invalid_argument("a sound's position must be finite");
  }
  const double distance = std::hypot(x, y);
  const double pan = distance > 0.0 ? x / distance : 0.0;
  const double behind = distance > 0.0 && y < 0.0 ? -y / distance : 0.0;
  const double nearness = (1.0 - (1.0 - behind_volume) * behind) / std::max(1.0, distance);
  change_placement(handle, [pan, nearness](Placement& placement) {
    placement.pan = pan;
    placement.nearness = nearness;
  });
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
