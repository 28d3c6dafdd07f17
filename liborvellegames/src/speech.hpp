// SPDX-License-Identifier: GPL-3.0-or-later
// The speech policy behind speak(): which of the system's voices speaks a
// text, which stands in while a better one is away, when a voice is given
// up and when a preferred one is taken back.
#pragma once

#include <liborvellegames/liborvellegames.hpp>
#include <liborvellegames/platform/system_speech.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace liborvellegames::detail {

// One of the voices speak() chooses from, with its backend while it is open.
struct VoiceInUse {
  platform::Voice voice;
  // Nothing when the voice did not open, is not opened yet, or has been
  // given up.
  std::optional<platform::SpeechBackend> backend;
  bool opened = false;  // its opening was tried
};

// All the policy knows; it lives in the library's state.
struct SpeechState {
  // In order of preference.
  std::vector<VoiceInUse> voices;
  // The voice that took the latest text; nothing before the first.
  std::optional<std::size_t> speaking;
  // Until the voices are chosen, the first text chooses them; once they are
  // closed, nothing is said.
  enum class Stage { unchosen, chosen, closed };
  Stage stage = Stage::unchosen;
};

// Opens the voices in order until one opens, and says on the error stream
// why each one before it is passed over and which one speaks. Nothing when
// none opens.
std::optional<SpeechProvider> choose_speech_provider(const std::vector<platform::Voice>& voices);

// Opens the voices behind the chosen one, which stand in for it: done once
// during start-up while the game has one thread (a voice may start threads
// of its own and set the process's locale), so that no voice is opened on a
// key press.
void open_reserve_voices();

// Binds the library as initialize_library() does unless its voices were
// chosen (or chosen and closed) already: a text said first is not lost.
void bind_on_first_use();

// Closes every voice; none speaks afterwards.
void close_speech();

// `text` with every character a speech protocol or a C string cannot carry
// (the control characters but tab, line feed and carriage return; bytes
// that are not UTF-8) put out of the way.
std::string speakable(std::string_view text);

}  // namespace liborvellegames::detail
