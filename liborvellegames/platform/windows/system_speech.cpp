// SPDX-License-Identifier: GPL-3.0-or-later
// Windows has no speech server the desktop shares: the game speaks through
// the player's screen reader, or the system voice when none runs.
#include <liborvellegames/platform/speech_language.hpp>
#include <liborvellegames/platform/system_speech.hpp>

#include "dynamic_library.hpp"
#include "screen_reader.hpp"

namespace liborvellegames::platform {

std::vector<Voice> system_voices() {
  return {
      {"NVDA", SpeechProvider::screen_reader,
       [](std::string& whyNot) { return open_nvda(program_folder(), whyNot); }},
      {"JAWS", SpeechProvider::screen_reader, open_jaws},
      {"SAPI 5", SpeechProvider::screen_reader, open_sapi},
  };
}

// The screen readers speak with their own voice: none is read for the game.
std::optional<PlayerVoice> read_player_voice(std::string& /*whyNot*/) { return std::nullopt; }

}  // namespace liborvellegames::platform
