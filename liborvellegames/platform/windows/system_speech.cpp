// SPDX-License-Identifier: GPL-3.0-or-later
// No speech service yet: the game says it finds none and ends.
#include <liborvellegames/platform/system_speech.hpp>

namespace liborvellegames::platform {

std::vector<SystemSpeechService> system_speech_services() { return {}; }

}  // namespace liborvellegames::platform
