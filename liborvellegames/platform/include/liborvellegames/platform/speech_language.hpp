// SPDX-License-Identifier: GPL-3.0-or-later
// The language the game's texts are in, for the voices to speak them in.
#pragma once

#include <string>

namespace liborvellegames::platform {

// A language tag as BCP 47 writes it ("de", "pt-BR"), or empty for English,
// which every voice speaks by default. Set before the speech services open;
// each takes it as it opens.
void set_speech_language(std::string tag);
const std::string& speech_language();

}  // namespace liborvellegames::platform
