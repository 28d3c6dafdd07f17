// SPDX-License-Identifier: GPL-3.0-or-later
// Speech Dispatcher first, then espeak-ng's voice; both client libraries are
// loaded at run time, so the game runs where either is missing.
#include <iostream>
#include <liborvellegames/platform/system_speech.hpp>
#include <string>

#include "espeak_voice.hpp"
#include "speech_dispatcher_client.hpp"

namespace liborvellegames::platform {
namespace {

using Opener = std::optional<SpeechBackend> (*)(std::string& whyNot);

std::function<std::optional<SpeechBackend>()> saying_why_not(const char* name, Opener open) {
  return [name, open] {
    std::string whyNot;
    auto backend = open(whyNot);
    if (!backend) {
      std::cerr << name << " is passed over: " << whyNot << std::endl;
    }
    return backend;
  };
}

}  // namespace

std::vector<SystemSpeechService> system_speech_services() {
  return {
      {SpeechService::speech_dispatcher,
       saying_why_not("Speech Dispatcher", open_speech_dispatcher)},
      {SpeechService::system_voice, saying_why_not("The system voice", open_system_voice)},
  };
}

}  // namespace liborvellegames::platform
