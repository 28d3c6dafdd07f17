// SPDX-License-Identifier: GPL-3.0-or-later
// The player's volumes, kept in the settings every game of the maker shares,
// and the screen that sets them.
#include "volume.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <liborvellegames/liborvellegames.hpp>
#include <liborvellegames/platform/audio.hpp>
#include <limits>
#include <locale>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "list_screen.hpp"
#include "music.hpp"
#include "speech.hpp"
#include "translation.hpp"

namespace liborvellegames {
namespace {

constexpr const char* volume_section = "volume";
// The screen's steps: tenths.
constexpr int steps = 10;

constexpr std::array all_groups{VolumeGroup::sound_effects, VolumeGroup::music,
                                VolumeGroup::speech};

const char* key_of(VolumeGroup group) {
  switch (group) {
    case VolumeGroup::sound_effects: return "sound effects";
    case VolumeGroup::music: return "music";
    case VolumeGroup::speech: break;
  }
  return "speech";
}

void apply(VolumeGroup group, double volume) {
  switch (group) {
    case VolumeGroup::sound_effects: platform::set_sound_effects_volume(volume); return;
    case VolumeGroup::music: platform::set_music_volume(detail::music_stream_volume()); return;
    case VolumeGroup::speech: detail::set_speech_volume(volume); return;
  }
}

const char* name_of(VolumeGroup group) {
  switch (group) {
    case VolumeGroup::sound_effects:
      // TRANSLATORS: the volume screen's groups, said before their volume.
      return detail::translated("Sound effects");
    case VolumeGroup::music: return detail::translated("Music");
    case VolumeGroup::speech: break;
  }
  // TRANSLATORS: the volume screen's group of the voice that speaks the game.
  return detail::translated("Speech");
}

// A volume as the settings file keeps it: a plain decimal number, whatever
// the locale, with no sign or blank before it.
std::optional<double> read_number(const std::string& text) {
  if (text.empty() || text.front() == '+') {
    return std::nullopt;
  }
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  double number = 0.0;
  in >> std::noskipws >> number;
  if (in.fail() || in.peek() != std::istringstream::traits_type::eof()) {
    return std::nullopt;
  }
  return number;
}

// The fewest digits that read back as `number` ("0.1", not
// "0.10000000000000001"), written the same in every locale.
std::string written_number(double number) {
  std::string text;
  for (int digits = 1; digits <= std::numeric_limits<double>::max_digits10; ++digits) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(digits);
    out << number;
    text = out.str();
    if (read_number(text) == number) {
      break;
    }
  }
  return text;
}

std::string entry_text(VolumeGroup group) {
  const char* name = name_of(group);
  const long percent = std::lround(group_volume(group) * 100.0);
  // TRANSLATORS: an entry of the volume screen: %1$s the group, %2$s its
  // volume as a whole number of percent.
  return fill_in(detail::translated("%1$s: %2$s percent"), {name, std::to_string(percent)});
}

}  // namespace

namespace detail {

void apply_group_volumes() {
  for (const VolumeGroup group : all_groups) {
    apply(group, group_volume(group));
  }
}

}  // namespace detail

double group_volume(VolumeGroup group) {
  const auto value = get_setting(volume_section, key_of(group), true);
  if (!value) {
    return 1.0;
  }
  const std::optional<double> volume = read_number(*value);
  return volume ? std::clamp(*volume, 0.0, 1.0) : 1.0;
}

void set_group_volume(VolumeGroup group, double volume) {
  if (std::isnan(volume)) {
    throw std::invalid_argument("a group's volume is not a number");
  }
  set_setting(volume_section, key_of(group), written_number(std::clamp(volume, 0.0, 1.0)), true);
  apply(group, group_volume(group));
}

std::string volume_screen(const SoundBank& sounds, const std::string& sampleSound) {
  // Speech only where the voice takes a volume from the game.
  const std::vector<VolumeGroup> groups(all_groups.begin(),
                                        all_groups.end() - (detail::speech_takes_volume() ? 0 : 1));
  std::vector<std::string> entries;
  for (const VolumeGroup group : groups) {
    entries.push_back(entry_text(group));
  }
  const auto leave = [] {
    try {
      write_config(true);
    } catch (const std::exception& failure) {
      std::cerr << failure.what() << std::endl;
      // TRANSLATORS: said on leaving the volume screen when the shared
      // settings file cannot be written.
      speak(detail::translated("The volumes cannot be kept for the next game."));
    }
    return std::string("menu");
  };
  return detail::run_list_screen({
      .spokenEntries = std::move(entries),
      .escape = leave,
      .moved = [](std::size_t) {},
      .enter = [&leave](std::size_t) -> detail::EnterResult { return {.leave = leave()}; },
      .adjust =
          [&](std::size_t i, int step) {
            const VolumeGroup group = groups.at(i);
            const long now = std::lround(group_volume(group) * steps);
            set_group_volume(group,
                             static_cast<double>(std::clamp(now + step, 0L, long{steps})) / steps);
            if (group == VolumeGroup::sound_effects) {
              play_sound(sounds, sampleSound);
            }
            return entry_text(group);
          },
  });
}

}  // namespace liborvellegames
