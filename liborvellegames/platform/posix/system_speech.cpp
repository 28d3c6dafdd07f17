// SPDX-License-Identifier: GPL-3.0-or-later
// Speech Dispatcher first, then espeak-ng's voice; both client libraries are
// loaded at run time, so the game runs where either is missing.
#include <liborvellegames/liborvellegames.hpp>
#include <liborvellegames/platform/system_speech.hpp>

#include "espeak_voice.hpp"
#include "speech_dispatcher_client.hpp"

namespace liborvellegames::platform {

std::vector<Voice> system_voices() {
  return {
      {"Speech Dispatcher", SpeechProvider::speech_dispatcher, open_speech_dispatcher},
      // TRANSLATORS: espeak-ng's voice, named in the notices about the voices.
      {translatable("the system voice"), SpeechProvider::screen_reader, open_system_voice},
  };
}

}  // namespace liborvellegames::platform
