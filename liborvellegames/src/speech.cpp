// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech.hpp"

#include <iostream>

namespace liborvellegames {
namespace {

SpeechProvider speechProvider = SpeechProvider::speech_dispatcher;
platform::SpeechBackend speech_backend;

}  // namespace

namespace detail {

std::optional<SpeechProvider> choose_speech_provider(
    const std::vector<SpeechCandidate>& candidates) {
  for (const auto& candidate : candidates) {
    if (auto backend = candidate.open()) {
      use_speech_backend(candidate.provider, std::move(*backend));
      return speechProvider;
    }
  }
  return std::nullopt;
}

void use_speech_backend(SpeechProvider provider, platform::SpeechBackend backend) {
  speechProvider = provider;
  speech_backend = std::move(backend);
}

void close_speech() {
  if (speech_backend.close) {
    speech_backend.close();
  }
}

}  // namespace detail

void initialize_library() {
  // A Speech Dispatcher client that is present but finds no service is
  // treated as absent, so the system voice still speaks.
  const std::vector<detail::SpeechCandidate> candidates{
      {SpeechProvider::speech_dispatcher, platform::open_speech_dispatcher},
      {SpeechProvider::screen_reader, platform::open_system_voice},
  };
  if (!detail::choose_speech_provider(candidates)) {
    std::cout << "No other speech providers found." << std::endl;
    throw ExitRequest{0};
  }
  local_config().clear();
  global_config().clear();
}

SpeechProvider speech_provider() { return speechProvider; }

void speak(std::string_view text, bool interrupt) {
  if (speech_backend.say) {
    speech_backend.say(std::string(text), interrupt);
  }
}

void speak_and_wait(std::string_view text, double max_seconds) {
  if (speech_backend.say_and_wait) {
    speech_backend.say_and_wait(std::string(text), max_seconds);
  } else {
    speak(text);
  }
}

}  // namespace liborvellegames
