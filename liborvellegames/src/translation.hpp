// SPDX-License-Identifier: GPL-3.0-or-later
// The library's own texts in the player's language, through gettext: the
// library's catalogue domain beside the game's.
#pragma once

#include <string>

namespace liborvellegames::detail {

inline constexpr const char* library_domain = "liborvellegames";

// Takes the player's language from the system and binds the library's
// catalogues (and the game's, once it names its domain). Runs once; later
// calls do nothing.
void start_translations();

// The library's texts, from its own catalogue; `text` itself where the
// catalogue lacks it.
const char* translated(const char* text);
// A text whose English alone does not tell what it means: `context` tells.
const char* translated_in_context(const char* context, const char* text);

// What the player hears for a menu entry: a built-in action's name from the
// library's catalogue, the game's own entries from the game's.
std::string spoken_entry(const std::string& entry, bool builtIn);

// `language` as a catalogue names it ("pt_BR", "sr@latin") in the form of a
// BCP 47 tag that voices take ("pt-BR", "sr").
std::string speech_language_tag(const std::string& language);

// The language of the catalogue the texts come from ("de", "pt_BR"), the
// game's first; empty when they are the English of the sources.
std::string text_language();

}  // namespace liborvellegames::detail
