// SPDX-License-Identifier: GPL-3.0-or-later
// The page's one voice: each text goes into the page's live region, which the
// player's screen reader reads, and to the browser's own voice when the
// player has chosen it on the page (speech.js).
#include <emscripten.h>

#include <liborvellegames/liborvellegames.hpp>
#include <liborvellegames/platform/speech_language.hpp>
#include <liborvellegames/platform/system_speech.hpp>

namespace liborvellegames::platform {
namespace {

// speech.js holds the page's voice.
// clang-format off
EM_JS(void, say_in_page, (const char* text, int interrupt, const char* language), {
  Module.orvelleSay(UTF8ToString(text), interrupt !== 0, UTF8ToString(language));
});

EM_JS(void, cancel_in_page, (), { Module.orvelleCancel(); });
// clang-format on

std::optional<SpeechBackend> open_page_voice(std::string& /*whyNot*/) {
  return SpeechBackend{
      .say =
          [](const std::string& text, bool interrupt) {
            say_in_page(text.c_str(), interrupt ? 1 : 0, speech_language().c_str());
            return true;
          },
      .cancel = [] { cancel_in_page(); },
  };
}

}  // namespace

std::vector<Voice> system_voices() {
  // TRANSLATORS: the voice of a game played in a web browser: the player's
  // screen reader reading the page, named in the notices about the voices.
  return {{translatable("the page"), SpeechProvider::screen_reader, open_page_voice}};
}

// The screen reader reads the page in its own voice, and the browser's voice
// has the player's browser settings: none is read for the game.
std::optional<PlayerVoice> read_player_voice(std::string& /*whyNot*/) { return std::nullopt; }

}  // namespace liborvellegames::platform
