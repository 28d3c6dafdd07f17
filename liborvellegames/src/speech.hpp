// SPDX-License-Identifier: GPL-3.0-or-later
// The speech backend behind speak(): how it is chosen and closed.
#pragma once

#include <functional>
#include <liborvellegames/liborvellegames.hpp>
#include <liborvellegames/platform/speech_backends.hpp>
#include <optional>
#include <vector>

namespace liborvellegames::detail {

// A speech service to try, in order of preference.
struct SpeechCandidate {
  SpeechProvider provider;
  std::function<std::optional<platform::SpeechBackend>()> open;
};

// Opens the first candidate that is present and makes it the backend of
// speak(). Nothing when none is.
std::optional<SpeechProvider> choose_speech_provider(
    const std::vector<SpeechCandidate>& candidates);

// Makes `backend` the one speak() talks through; an empty backend is silent.
void use_speech_backend(SpeechProvider provider, platform::SpeechBackend backend);

// Closes the speech connection, when the backend has one.
void close_speech();

}  // namespace liborvellegames::detail
