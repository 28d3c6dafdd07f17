// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech.hpp"

#include <cctype>
#include <functional>
#include <iostream>
#include <utility>

#include "library_state.hpp"
#include "services.hpp"
#include "translation.hpp"

namespace liborvellegames {
namespace {

detail::SpeechState& state() { return detail::library_state().speech; }

// Why a voice did not take a text.
enum class Passed {
  silent,  // it is away or mute: the player would hear nothing from it
  failed,  // it could not take the text in time
};

std::string capitalised(std::string text) {
  if (!text.empty()) {
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  }
  return text;
}

// The voice's name as the player's language says it ("the system voice").
std::string name_of(const detail::VoiceInUse& voice) {
  return detail::translated(voice.voice.name.c_str());
}

std::string name_of(std::size_t voice) { return name_of(state().voices[voice]); }

// A notice about the voices, from the library's catalogue, as a sentence.
std::string notice(const char* pattern, const std::vector<std::string>& values) {
  return capitalised(fill_in(detail::translated(pattern), values));
}

std::string takes_over(std::size_t from, std::size_t to) {
  // TRANSLATORS: said and printed once when a voice turns out silent and the
  // next one speaks instead; the voices' names, such as "Speech Dispatcher"
  // and "the system voice", stand for %1$s and %2$s.
  return notice(translatable("%1$s does not speak here; %2$s takes over."),
                {name_of(from), name_of(to)});
}

// Opens `voice`, saying why not on the error stream: false when it did not
// open.
bool open_voice(detail::VoiceInUse& voice) {
  std::string whyNot;
  voice.opened = true;
  voice.backend = voice.voice.open(whyNot);
  if (!voice.backend) {
    // TRANSLATORS: printed at start-up for a voice that did not open: its
    // name, then why not (in English, from the system).
    std::cerr << notice(translatable("%1$s is passed over: %2$s"), {name_of(voice), whyNot})
              << std::endl;
  }
  return voice.backend.has_value();
}

void close_voice(detail::VoiceInUse& voice) {
  if (voice.backend && voice.backend->close) {
    voice.backend->close();
  }
  voice.backend.reset();
}

// Why `voice` cannot be offered a text now, giving it up once it has shown
// itself mute; nothing when it can.
std::optional<Passed> unavailable(detail::VoiceInUse& voice) {
  if (voice.backend->mute && voice.backend->mute()) {
    close_voice(voice);
    return Passed::silent;
  }
  if (voice.backend->ready && !voice.backend->ready()) {
    return Passed::silent;
  }
  return std::nullopt;
}

// Says on the error stream that `voice` took over from `previous` (with
// `takeOver`, the notice it spoke, when it took over from a silent one), and
// cuts off a stand-in once a better voice speaks again, so that two voices
// never talk at once.
void now_speaking(std::size_t voice, std::optional<std::size_t> previous,
                  const std::string& takeOver) {
  state().speaking = voice;
  if (!previous || *previous == voice) {
    return;
  }
  if (voice < *previous) {
    // TRANSLATORS: printed when the player's preferred voice is back.
    std::cerr << notice(translatable("%s speaks again."), {name_of(voice)}) << std::endl;
    auto& standIn = state().voices[*previous].backend;
    if (standIn && standIn->cancel) {
      standIn->cancel();
    }
  } else if (!takeOver.empty()) {
    std::cerr << takeOver << std::endl;
  } else {
    // TRANSLATORS: printed when a voice could not take a text in time and
    // the next one says it.
    std::cerr << notice(translatable("%1$s does not answer; %2$s stands in."),
                        {name_of(*previous), name_of(voice)})
              << std::endl;
  }
}

// Takes back from a voice that is away, before another speaks instead, what
// it still holds of the game's words: none then comes out late, over the
// other voice or after the player has moved on.
void withdraw_from(detail::VoiceInUse& voice) {
  if (voice.backend && voice.backend->withdraw) {
    voice.backend->withdraw();
    // TRANSLATORS: printed when a voice that is away (such as "Speech
    // Dispatcher") had words of the game waiting: they are taken back.
    std::cerr << notice(translatable("The words waiting at %s are taken back; it says none of "
                                     "them late."),
                        {name_of(voice)})
              << std::endl;
  }
}

using Take = std::function<bool(const platform::SpeechBackend& voice, const std::string& text)>;

// Offers `text` to each open voice in order of preference until one takes
// it. A voice that takes over from a silent one says so first, so that the
// player knows why the voice changed.
void offer(const std::string& text, const Take& take) {
  const std::optional<std::size_t> previous = state().speaking;
  std::optional<Passed> previousPassed;
  for (std::size_t index = 0; index < state().voices.size(); ++index) {
    detail::VoiceInUse& voice = state().voices[index];
    if (!voice.backend) {
      continue;
    }
    std::optional<Passed> passed = unavailable(voice);
    if (!passed) {
      const std::string takeOver = previous && index > *previous && previousPassed == Passed::silent
                                       ? takes_over(*previous, index)
                                       : std::string();
      if (take(*voice.backend, takeOver.empty() ? text : takeOver + "\n" + text)) {
        now_speaking(index, previous, takeOver);
        return;
      }
      // A voice that went silent over the text rather than failing to take it.
      passed = voice.backend && unavailable(voice) ? Passed::silent : Passed::failed;
    }
    if (index == previous) {
      previousPassed = passed;
      if (passed == Passed::silent) {
        withdraw_from(voice);
      }
    }
  }
}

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

}  // namespace

namespace detail {

std::optional<SpeechProvider> choose_speech_provider(const std::vector<platform::Voice>& voices) {
  state() = {};
  for (const auto& voice : voices) {
    state().voices.push_back({voice, std::nullopt});
  }
  for (std::size_t index = 0; index < state().voices.size() && !state().speaking; ++index) {
    if (open_voice(state().voices[index])) {
      state().speaking = index;
      // TRANSLATORS: printed at start-up: the voice the game speaks through.
      std::cerr << notice(translatable("Speech goes through %s."), {name_of(index)}) << std::endl;
    }
  }
  if (!state().speaking) {
    return std::nullopt;
  }
  state().stage = SpeechState::Stage::chosen;
  return speech_provider();
}

void open_reserve_voices() {
  for (auto& voice : state().voices) {
    if (!voice.opened) {
      open_voice(voice);
    }
  }
}

void close_speech() {
  for (auto& voice : state().voices) {
    close_voice(voice);
  }
  state() = {.voices = {}, .speaking = {}, .stage = SpeechState::Stage::closed};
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

SpeechProvider speech_provider() {
  detail::bind_on_first_use();
  return state().speaking ? state().voices[*state().speaking].voice.provider
                          : SpeechProvider::speech_dispatcher;
}

void speak(std::string_view text, bool interrupt) {
  detail::bind_on_first_use();
  // The display first: it never waits, and the voice may.
  show_braille(text);
  offer(detail::speakable(text),
        [interrupt](const platform::SpeechBackend& voice, const std::string& said) {
          return voice.say(said, interrupt);
        });
}

void speak_and_wait(std::string_view text, double maxSeconds) {
  detail::bind_on_first_use();
  show_braille(text);
  const double started = detail::services().clock();
  offer(detail::speakable(text),
        [&](const platform::SpeechBackend& voice, const std::string& said) {
          if (!voice.sayAndWait) {
            return voice.say(said, true);
          }
          // A voice that did not speak the text hands on only the time left.
          const double left = maxSeconds - (detail::services().clock() - started);
          return left > 0 && voice.sayAndWait(said, left);
        });
}

}  // namespace liborvellegames
