// SPDX-License-Identifier: GPL-3.0-or-later
// The system voice: espeak-ng, loaded at run time.
#pragma once

#include <liborvellegames/platform/speech_backends.hpp>
#include <optional>
#include <string>

namespace liborvellegames::platform {

// The system voice through espeak-ng, when its library is present, starts
// and has an English voice; else nothing, and `whyNot` says why.
std::optional<SpeechBackend> open_system_voice(std::string& whyNot);

}  // namespace liborvellegames::platform
