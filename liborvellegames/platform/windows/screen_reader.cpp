// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen_reader.hpp"

#include <iostream>
#include <memory>
#include <utility>

#include "dynamic_library.hpp"

namespace liborvellegames::platform {
namespace {

struct Output {
  std::vector<ScreenReaderVoice> voices;
  // The voice in use, open in `backend`; none after every voice failed.
  std::optional<std::size_t> current;
  SpeechBackend backend;
};

// Hands one text to a voice: false when the voice failed.
using Utterance = std::function<bool(const SpeechBackend& voice)>;

bool say_and_wait(const SpeechBackend& voice, const std::string& text, double maxSeconds) {
  if (!voice.sayAndWait) {
    return voice.say(text, true);
  }
  voice.sayAndWait(text, maxSeconds);
  return !voice.mute || !voice.mute();
}

void drop_voice(Output& output) {
  if (output.backend.close) {
    output.backend.close();
  }
  output.backend = {};
  output.current.reset();
}

void use_voice(Output& output, std::size_t index, SpeechBackend voice) {
  output.current = index;
  output.backend = std::move(voice);
}

// Utters through the voice in use; when that fails (or every voice had
// failed), through the first other voice that opens and takes the text.
bool utter(Output& output, const Utterance& utterance) {
  if (output.current && utterance(output.backend)) {
    return true;
  }
  const std::optional<std::size_t> failed = output.current;
  drop_voice(output);
  for (std::size_t index = 0; index < output.voices.size(); ++index) {
    if (index == failed) {
      continue;
    }
    std::string whyNot;
    auto voice = output.voices[index].open(whyNot);
    if (!voice) {
      continue;
    }
    if (!utterance(*voice)) {
      if (voice->close) {
        voice->close();
      }
      continue;
    }
    use_voice(output, index, std::move(*voice));
    if (failed) {
      std::cerr << output.voices[*failed].name << " stopped speaking; speech goes through "
                << output.voices[index].name << "." << std::endl;
    } else {
      std::cerr << "Speech goes through " << output.voices[index].name << " again." << std::endl;
    }
    return true;
  }
  // Said once: while no voice speaks, each text tries them all again quietly.
  if (failed) {
    std::cerr << output.voices[*failed].name
              << " stopped speaking, and no other voice speaks; each next text tries them all "
                 "again."
              << std::endl;
  }
  return false;
}

}  // namespace

std::vector<ScreenReaderVoice> screen_reader_voices() {
  return {
      {"NVDA", [](std::string& whyNot) { return open_nvda(program_folder(), whyNot); }},
      {"JAWS", open_jaws},
      {"SAPI 5", open_sapi},
  };
}

std::optional<SpeechBackend> open_screen_reader(std::vector<ScreenReaderVoice> voices) {
  const auto output = std::make_shared<Output>(Output{std::move(voices), std::nullopt, {}});
  for (std::size_t index = 0; index < output->voices.size() && !output->current; ++index) {
    const ScreenReaderVoice& voice = output->voices[index];
    std::string whyNot;
    if (auto backend = voice.open(whyNot)) {
      use_voice(*output, index, std::move(*backend));
      std::cerr << "Speech goes through " << voice.name << "." << std::endl;
    } else {
      std::cerr << voice.name << " is passed over: " << whyNot << std::endl;
    }
  }
  if (!output->current) {
    return std::nullopt;
  }
  return SpeechBackend{
      // A screen reader's output always cuts off what it is saying.
      .say =
          [output](const std::string& text, bool /*interrupt*/) {
            return utter(*output,
                         [&](const SpeechBackend& voice) { return voice.say(text, true); });
          },
      .sayAndWait =
          [output](const std::string& text, double maxSeconds) {
            utter(*output, [&](const SpeechBackend& voice) {
              return say_and_wait(voice, text, maxSeconds);
            });
          },
      .cancel =
          [output] {
            if (output->backend.cancel) {
              output->backend.cancel();
            }
          },
      .close = [output] { drop_voice(*output); },
      .mute = {},
  };
}

}  // namespace liborvellegames::platform
