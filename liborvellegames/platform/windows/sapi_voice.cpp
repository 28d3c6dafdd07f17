// SPDX-License-Identifier: GPL-3.0-or-later
// The system voice through SAPI 5, which speaks inside the game's own
// process.
#include <windows.h>
// Between the two, so that the voice's class and interface identifiers are
// defined here.
#include <initguid.h>
// The voice's own header needs both before it.
#include <sapi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <liborvellegames/platform/speech_language.hpp>
#include <memory>

#include "com.hpp"
#include "screen_reader.hpp"
#include "wide_text.hpp"

namespace liborvellegames::platform {
namespace {

// The longest the game's end waits for the voice to finish its last words.
constexpr double last_words_seconds = 3.0;

struct SapiVoice {
  std::shared_ptr<ISpVoice> voice;
  // Set once a call has failed: the voice speaks no more.
  std::shared_ptr<bool> failed;
};

// Starts saying `text`, cutting off what is being said; the game's texts
// are never read as markup.
bool speak(const SapiVoice& sapi, const std::string& text) {
  const std::wstring wide = wide_of(text);
  if (FAILED(sapi.voice->Speak(wide.c_str(), SPF_ASYNC | SPF_PURGEBEFORESPEAK | SPF_IS_NOT_XML,
                               nullptr))) {
    *sapi.failed = true;
  }
  return !*sapi.failed;
}

bool wait_until_done(const SapiVoice& sapi, double maxSeconds) {
  const double milliseconds = std::clamp(maxSeconds * 1000.0, 0.0, 24.0 * 3600 * 1000);
  if (FAILED(sapi.voice->WaitUntilDone(static_cast<ULONG>(std::lround(milliseconds))))) {
    *sapi.failed = true;
  }
  return !*sapi.failed;
}

// Gives `voice` an installed voice of the texts' language, when there is one;
// else it keeps the one the player chose for Windows. SAPI lists a voice's
// languages as hexadecimal language identifiers ("Language=407").
void use_voice_of_the_language(ISpVoice& voice) {
  if (speech_language().empty()) {
    return;
  }
  const LCID locale = LocaleNameToLCID(wide_of(speech_language()).c_str(), 0);
  if (locale == 0) {
    return;
  }
  ISpObjectTokenCategory* category = nullptr;
  if (FAILED(CoCreateInstance(CLSID_SpObjectTokenCategory, nullptr, CLSCTX_ALL,
                              IID_ISpObjectTokenCategory, reinterpret_cast<void**>(&category)))) {
    return;
  }
  const auto voices = owned(category);
  wchar_t wanted[32];
  std::swprintf(wanted, std::size(wanted), L"Language=%x", LANGIDFROMLCID(locale));
  IEnumSpObjectTokens* found = nullptr;
  if (FAILED(voices->SetId(SPCAT_VOICES, FALSE)) ||
      FAILED(voices->EnumTokens(wanted, nullptr, &found))) {
    return;
  }
  const auto tokens = owned(found);
  ISpObjectToken* first = nullptr;
  if (tokens->Next(1, &first, nullptr) == S_OK) {
    voice.SetVoice(owned(first).get());
  }
}

}  // namespace

std::optional<SpeechBackend> open_sapi(std::string& whyNot) {
  if (!initialize_com()) {
    whyNot = "COM cannot be used";
    return std::nullopt;
  }
  ISpVoice* voice = nullptr;
  if (const HRESULT result = CoCreateInstance(CLSID_SpVoice, nullptr, CLSCTX_ALL, IID_ISpVoice,
                                              reinterpret_cast<void**>(&voice));
      FAILED(result)) {
    whyNot = "it has no voice here (" + hresult_text(result) + ")";
    return std::nullopt;
  }
  const SapiVoice sapi{.voice = owned(voice), .failed = std::make_shared<bool>(false)};
  use_voice_of_the_language(*voice);
  // Purging with no text says nothing, and fails where the voice cannot
  // speak (a stand-in that only pretends to be SAPI).
  if (const HRESULT result = voice->Speak(nullptr, SPF_PURGEBEFORESPEAK, nullptr); FAILED(result)) {
    whyNot = "it does not speak here (" + hresult_text(result) + ")";
    return std::nullopt;
  }
  return SpeechBackend{
      .say = [sapi](const std::string& text, bool /*interrupt*/) { return speak(sapi, text); },
      .sayAndWait =
          [sapi](const std::string& text, double maxSeconds) {
            return speak(sapi, text) && wait_until_done(sapi, maxSeconds);
          },
      .cancel =
          [sapi] {
            if (FAILED(sapi.voice->Speak(nullptr, SPF_PURGEBEFORESPEAK, nullptr))) {
              *sapi.failed = true;
            }
          },
      // The voice speaks inside the game: its last words would end with the
      // program.
      .close =
          [sapi] {
            if (!*sapi.failed) {
              wait_until_done(sapi, last_words_seconds);
            }
          },
      .mute = [sapi] { return *sapi.failed; },
      .ready = {},
      .withdraw = {},
  };
}

}  // namespace liborvellegames::platform
