// SPDX-License-Identifier: GPL-3.0-or-later
// The screen readers and the system voice a Windows player may have, each
// opened on its own; which of them speaks is not theirs to decide.
#pragma once

#include <filesystem>
#include <liborvellegames/platform/speech_backends.hpp>
#include <optional>
#include <string>

namespace liborvellegames::platform {

// NVDA, through its controller client in `clientFolder`, while NVDA runs;
// it is ready while NVDA runs.
std::optional<SpeechBackend> open_nvda(const std::filesystem::path& clientFolder,
                                       std::string& whyNot);
// JAWS, through its automation object, while JAWS runs; it is ready while
// JAWS runs.
std::optional<SpeechBackend> open_jaws(std::string& whyNot);
// The system voice, SAPI 5.
std::optional<SpeechBackend> open_sapi(std::string& whyNot);

}  // namespace liborvellegames::platform
