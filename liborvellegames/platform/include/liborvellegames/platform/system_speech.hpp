// SPDX-License-Identifier: GPL-3.0-or-later
// The speech services this operating system offers, in order of preference.
#pragma once

#include <functional>
#include <liborvellegames/platform/speech_backends.hpp>
#include <optional>
#include <vector>

namespace liborvellegames::platform {

enum class SpeechService {
  speech_dispatcher,  // a speech server the desktop shares
  system_voice,       // a voice of the game's own, as screen readers speak
};

struct SystemSpeechService {
  SpeechService service;
  // The service, when it is present and answers; else nothing, after saying
  // on the error stream why it is passed over.
  std::function<std::optional<SpeechBackend>()> open;
};

std::vector<SystemSpeechService> system_speech_services();

}  // namespace liborvellegames::platform
