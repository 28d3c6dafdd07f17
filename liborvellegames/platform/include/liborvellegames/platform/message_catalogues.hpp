// SPDX-License-Identifier: GPL-3.0-or-later
// The player's language for the program's texts, as this system keeps it,
// and gettext's message catalogues.
#pragma once

#include <filesystem>
#include <string>

namespace liborvellegames::platform {

// Sets the language of the program's messages from the player's choice, the
// way gettext reads it. Only the messages change: numbers and the rest of the
// locale stay as they were. Never fails: a choice the system cannot honour
// leaves the messages in English. Gives back the languages the player named
// (LANGUAGE's list, "pt_BR:pt") where gettext passes them over and the
// library must read their catalogues itself; else nothing.
std::string choose_message_language();

// The folder of the running program; empty when the system does not say.
std::filesystem::path running_program_folder();

// Makes gettext look for the catalogues of `domain` under `directory`
// (<directory>/<language>/LC_MESSAGES/<domain>.mo) and give their texts back
// in UTF-8.
void bind_catalogues(const char* domain, const std::filesystem::path& directory);

}  // namespace liborvellegames::platform
