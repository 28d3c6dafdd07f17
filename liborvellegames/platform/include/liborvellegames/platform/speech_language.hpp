// SPDX-License-Identifier: GPL-3.0-or-later
// The language the game's texts are in, for the voices to speak them in, and
// the voice the player has set for everything they hear.
#pragma once

#include <optional>
#include <string>

namespace liborvellegames::platform {

// A language tag as BCP 47 writes it ("de", "pt-BR"), or empty for English,
// which every voice speaks by default. Set before the speech services open;
// each takes it as it opens.
void set_speech_language(std::string tag);
const std::string& speech_language();

// The voice the player set in their screen reader: the game speaks at their
// speed and in their accent, as everything else does for them.
struct PlayerVoice {
  // On Speech Dispatcher's scales, -100 to 100; nothing where none is set.
  std::optional<int> rate;
  std::optional<int> pitch;
  std::optional<int> volume;
  // The voice's language tag, with its region where it has one ("en-us");
  // empty where none is set.
  std::string language;
  bool operator==(const PlayerVoice&) const = default;
};

// The voice from the screen reader's settings; nothing without them, or when
// they cannot be used, and then `whyNot` says why (empty when there are none).
std::optional<PlayerVoice> read_player_voice(std::string& whyNot);

// Set during start-up, before the speech services open; each takes it as it
// opens.
void set_player_voice(PlayerVoice voice);
const PlayerVoice& player_voice();

}  // namespace liborvellegames::platform
