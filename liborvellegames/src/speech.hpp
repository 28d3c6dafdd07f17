// SPDX-License-Identifier: GPL-3.0-or-later
// The speech backend behind speak(): how it is chosen and closed.
#pragma once

#include <functional>
#include <liborvellegames/liborvellegames.hpp>
#include <liborvellegames/platform/speech_backends.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace liborvellegames::detail {

// A speech service to try, in order of preference.
struct SpeechCandidate {
  SpeechProvider provider;
  std::function<std::optional<platform::SpeechBackend>()> open;
};

// Opens the first candidate that is present and makes it the backend of
// speak(); the candidates after it stand by for when it cannot take a text
// in time or turns out mute.
// Nothing when none is present.
std::optional<SpeechProvider> choose_speech_provider(
    const std::vector<SpeechCandidate>& candidates);

// Makes `backend` the one speak() talks through; an empty backend is silent.
void use_speech_backend(SpeechProvider provider, platform::SpeechBackend backend);

// Closes the speech connection, when the backend has one; no service in
// reserve speaks afterwards.
void close_speech();

// `text` with every character a speech protocol or a C string cannot carry
// (the control characters but tab, line feed and carriage return; bytes
// that are not UTF-8) put out of the way.
std::string speakable(std::string_view text);

}  // namespace liborvellegames::detail
