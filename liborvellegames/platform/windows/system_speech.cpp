// SPDX-License-Identifier: GPL-3.0-or-later
// Windows has no speech server the desktop shares: the game speaks through
// the player's screen reader, or the system voice when none runs.
#include <liborvellegames/platform/system_speech.hpp>

#include "screen_reader.hpp"

namespace liborvellegames::platform {

std::vector<SystemSpeechService> system_speech_services() {
  return {
      {SpeechService::system_voice, [] { return open_screen_reader(screen_reader_voices()); }},
  };
}

}  // namespace liborvellegames::platform
