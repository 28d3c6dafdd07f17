// SPDX-License-Identifier: GPL-3.0-or-later
// The voice the player set in Orca, the screen reader of the Linux desktops.
#pragma once

#include <liborvellegames/platform/speech_language.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace liborvellegames::platform {

// The voice of the active profile in the text of Orca's settings file (JSON),
// on Speech Dispatcher's scales as Orca sends them, with Orca's defaults for
// what the file leaves out (a first start writes no voice at all). Nothing
// when the text is no such settings file, and then `whyNot` says what is
// wrong.
std::optional<PlayerVoice> orca_voice(std::string_view settings, std::string& whyNot);

}  // namespace liborvellegames::platform
