// SPDX-License-Identifier: GPL-3.0-or-later
#include <liborvellegames/platform/speech_language.hpp>
#include <utility>

namespace liborvellegames::platform {
namespace {

std::string speechLanguage;
PlayerVoice playerVoice;

}  // namespace

void set_speech_language(std::string tag) { speechLanguage = std::move(tag); }

const std::string& speech_language() { return speechLanguage; }

void set_player_voice(PlayerVoice voice) { playerVoice = std::move(voice); }

const PlayerVoice& player_voice() { return playerVoice; }

}  // namespace liborvellegames::platform
