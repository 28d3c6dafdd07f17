// SPDX-License-Identifier: GPL-3.0-or-later
#include <liborvellegames/platform/speech_language.hpp>

namespace liborvellegames::platform {
namespace {

std::string speechLanguage;

}  // namespace

void set_speech_language(std::string tag) { speechLanguage = std::move(tag); }

const std::string& speech_language() { return speechLanguage; }

}  // namespace liborvellegames::platform
