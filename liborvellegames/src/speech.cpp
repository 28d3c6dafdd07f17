// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech.hpp"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <optional>
#include <utility>

#include "translation.hpp"

namespace liborvellegames {
namespace {

SpeechProvider speechProvider = SpeechProvider::speech_dispatcher;
platform::SpeechBackend speechBackend;
// The services after the chosen one, for when it cannot take a text in
// time or turns out mute.
std::vector<detail::SpeechCandidate> fallbacks;

struct OpenService {
  SpeechProvider provider;
  platform::SpeechBackend backend;
};
// The first service of the reserve that opened: it says the texts the
// chosen one cannot take in time, and takes over for good when that one
// turns out mute.
std::optional<OpenService> standIn;
// The stand-in said the latest text, which the chosen one cuts off once it
// takes texts again.
bool standingIn = false;

// Said and printed once when the voice changes.
const char* const changed_voice =
    // TRANSLATORS: said and printed once when Speech Dispatcher turns out
    // silent and the game's own voice speaks instead.
    translatable("Speech Dispatcher does not speak here; the system voice takes over.");

// The length of the valid UTF-8 character at the start of `text`, or 0.
std::size_t utf8_length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead < 0x80) {
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) {
    return 0;
  }
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) {
      return 0;
    }
  }
  return length;
}

// The stand-in, opened the first time it is needed from the services in
// reserve (the ones that are not present are passed over for good); nothing
// when none is present.
OpenService* stand_in() {
  while (!standIn && !fallbacks.empty()) {
    const detail::SpeechCandidate next = fallbacks.front();
    fallbacks.erase(fallbacks.begin());
    if (auto backend = next.open()) {
      standIn = OpenService{next.provider, std::move(*backend)};
    }
  }
  return standIn ? &*standIn : nullptr;
}

void close_backend() {
  if (speechBackend.close) {
    speechBackend.close();
  }
}

// Puts the stand-in in place of a mute service for good, and says so once.
// False when there is none.
bool change_to_fallback() {
  if (stand_in() == nullptr) {
    return false;
  }
  close_backend();
  detail::use_speech_backend(standIn->provider, std::move(standIn->backend));
  standIn.reset();
  standingIn = false;
  std::cerr << detail::translated(changed_voice) << std::endl;
  return true;
}

// Hands `text` to the backend, or to the stand-in while the backend cannot
// take it; the stand-in is cut off once the backend takes texts again, so
// that two voices never talk at once.
void say(const std::string& text, bool interrupt) {
  if (!speechBackend.say) {
    return;
  }
  if (speechBackend.say(text, interrupt)) {
    if (std::exchange(standingIn, false) && standIn->backend.cancel) {
      standIn->backend.cancel();
    }
  } else if (OpenService* voice = stand_in()) {
    standingIn = voice->backend.say(text, interrupt);
  }
}

// The text to say: with the notice first when the voice has just changed.
std::string with_any_change_of_voice(std::string text) {
  if (speechBackend.mute && speechBackend.mute() && change_to_fallback()) {
    return std::string(detail::translated(changed_voice)) + "\n" + text;
  }
  return text;
}

}  // namespace

namespace detail {

std::optional<SpeechProvider> choose_speech_provider(
    const std::vector<SpeechCandidate>& candidates) {
  standIn.reset();
  standingIn = false;
  for (auto candidate = candidates.begin(); candidate != candidates.end(); ++candidate) {
    if (auto backend = candidate->open()) {
      use_speech_backend(candidate->provider, std::move(*backend));
      fallbacks.assign(candidate + 1, candidates.end());
      return speechProvider;
    }
  }
  return std::nullopt;
}

void use_speech_backend(SpeechProvider provider, platform::SpeechBackend backend) {
  speechProvider = provider;
  speechBackend = std::move(backend);
}

void close_speech() {
  close_backend();
  // Nothing stands in for a closed service.
  fallbacks.clear();
  standIn.reset();
  standingIn = false;
}

std::string speakable(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  while (!text.empty()) {
    const std::size_t length = utf8_length(text);
    const auto code = static_cast<unsigned char>(text[0]);
    if (length == 0) {
      result += "\uFFFD";
    } else if ((code < 0x20 && code != '\t' && code != '\n' && code != '\r') || code == 0x7F ||
               (length == 2 && code == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0)) {
      // NUL ends a C string and cuts a protocol's message short; the other
      // controls mean nothing to a voice.
      result += ' ';
    } else {
      result += text.substr(0, length);
    }
    text.remove_prefix(std::max<std::size_t>(length, 1));
  }
  return result;
}

}  // namespace detail

SpeechProvider speech_provider() { return speechProvider; }

void speak(std::string_view text, bool interrupt) {
  // The display first: it never waits, and the voice may.
  show_braille(text);
  say(with_any_change_of_voice(detail::speakable(text)), interrupt);
}

void speak_and_wait(std::string_view text, double maxSeconds) {
  show_braille(text);
  if (!speechBackend.sayAndWait) {
    say(with_any_change_of_voice(detail::speakable(text)), true);
    return;
  }
  const std::string said = detail::speakable(text);
  const auto started = std::chrono::steady_clock::now();
  speechBackend.sayAndWait(with_any_change_of_voice(said), maxSeconds);
  // A service that took the text and spoke none of it hands it on.
  if (speechBackend.mute && speechBackend.mute() && change_to_fallback()) {
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - started;
    speak_and_wait(std::string(detail::translated(changed_voice)) + "\n" + said,
                   maxSeconds - spent.count());
  }
}

}  // namespace liborvellegames
