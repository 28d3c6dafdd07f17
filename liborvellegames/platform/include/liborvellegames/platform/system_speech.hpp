// SPDX-License-Identifier: GPL-3.0-or-later
// The voices this operating system offers, in order of preference.
#pragma once

#include <functional>
#include <liborvellegames/liborvellegames.hpp>
#include <liborvellegames/platform/speech_backends.hpp>
#include <optional>
#include <string>
#include <vector>

namespace liborvellegames::platform {

struct Voice {
  // As the player knows it, written as it stands inside a sentence:
  // "Speech Dispatcher", "the system voice", "NVDA".
  std::string name;
  // What speech_provider() reports while this voice speaks.
  SpeechProvider provider;
  // The voice, when it is present and answers; else nothing, and `whyNot`
  // says why.
  std::function<std::optional<SpeechBackend>(std::string& whyNot)> open;
};

std::vector<Voice> system_voices();

}  // namespace liborvellegames::platform
