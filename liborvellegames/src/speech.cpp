#include <iostream>

#include "internal.hpp"

namespace liborvellegames {
namespace {

SpeechProvider speechProvider = SpeechProvider::speech_dispatcher;
platform::SpeechBackend speechBackend;

}  // namespace

namespace detail {

std::optional<SpeechProvider> choose_speech_provider(
    const std::vector<SpeechCandidate>& candidates) {
  for (const auto& candidate : candidates) {
    if (auto backend = candidate.open()) {
      speechProvider = candidate.provider;
      speechBackend = std::move(*backend);
      return speechProvider;
    }
  }
  return std::nullopt;
}

void close_speech() {
  if (speechBackend.close) {
    speechBackend.close();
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

void speak(std::string_view text, bool interupt) {
  if (speechBackend.say) {
    speechBackend.say(std::string(text), interupt);
  }
}

}  // namespace liborvellegames
