// SPDX-License-Identifier: GPL-3.0-or-later
// The screen-reader output: speaks through whichever screen reader or
// system voice works, the first of them in order of preference, and hands
// over to the next one that works when the voice in use stops speaking.
#pragma once

#include <filesystem>
#include <functional>
#include <liborvellegames/platform/speech_backends.hpp>
#include <optional>
#include <string>
#include <vector>

namespace liborvellegames::platform {

// One voice the output can speak through.
struct ScreenReaderVoice {
  // As the player knows it: "NVDA".
  std::string name;
  // The voice, when it is present and speaks; else nothing, and `whyNot`
  // says why. Its say() is false, and its mute() true after sayAndWait(),
  // once the voice has stopped speaking.
  std::function<std::optional<SpeechBackend>(std::string& whyNot)> open;
};

// NVDA, through its controller client in `clientFolder`.
std::optional<SpeechBackend> open_nvda(const std::filesystem::path& clientFolder,
                                       std::string& whyNot);
// JAWS, through its automation object, while JAWS runs.
std::optional<SpeechBackend> open_jaws(std::string& whyNot);
// The system voice, SAPI 5.
std::optional<SpeechBackend> open_sapi(std::string& whyNot);

// NVDA with the client beside the program, JAWS and SAPI 5, in that order.
std::vector<ScreenReaderVoice> screen_reader_voices();

// The output over `voices`: it speaks through the first that opens, and
// says on the error stream which one that is and why each before it was
// passed over; nothing when none opens. Every text cuts off the one
// before. A voice that stops speaking is left, at the text it failed, for
// the first other one that takes that text; while none does, each text
// tries them all again.
std::optional<SpeechBackend> open_screen_reader(std::vector<ScreenReaderVoice> voices);

}  // namespace liborvellegames::platform
