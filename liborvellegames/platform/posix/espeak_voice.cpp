// SPDX-License-Identifier: GPL-3.0-or-later
#include "espeak_voice.hpp"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <clocale>
#include <liborvellegames/platform/speech_language.hpp>
#include <string>
#include <thread>
#include <vector>

#include "dynamic_library.hpp"

namespace liborvellegames::platform {
namespace {

struct EspeakApi {
  int (*initialize)(espeak_AUDIO_OUTPUT, int, const char*, int);
  espeak_ERROR (*setVoiceByName)(const char*);
  espeak_ERROR (*cancel)();
  espeak_ERROR (*synth)(const void*, size_t, unsigned int, espeak_POSITION_TYPE, unsigned int,
                        unsigned int, unsigned int*, void*);
  int (*isPlaying)();
};

// Queues `text` behind what is being said, or in its place with
// `interrupt`: false when espeak-ng dropped it (its buffer full, or a fault).
bool espeak_say(const EspeakApi& api, const std::string& text, bool interrupt) {
  if (interrupt) {
    api.cancel();
  }
  return api.synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr,
                   nullptr) == EE_OK;
}

// espeak-ng sets the process's locale for itself while it starts: the
// game's is put back when it is done.
struct LocaleKept {
  LocaleKept() : saved(std::setlocale(LC_ALL, nullptr)) {}
  ~LocaleKept() { std::setlocale(LC_ALL, saved.c_str()); }
  LocaleKept(const LocaleKept&) = delete;
  LocaleKept& operator=(const LocaleKept&) = delete;
  std::string saved;
};

// The longest the start-up waits for the audio device to open.
constexpr double device_start_seconds = 1.0;

// The voice of the texts' language, else of that language without its region
// ("pt" for "pt-BR"), else English's. False when none of them is there.
bool set_voice(const EspeakApi& api) {
  std::string tag = speech_language();
  std::transform(tag.begin(), tag.end(), tag.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::vector<std::string> names;
  if (!tag.empty()) {
    names.push_back(tag);
    if (const std::string base = tag.substr(0, tag.find('-')); base != tag) {
      names.push_back(base);
    }
  }
  names.emplace_back("en");
  return std::ranges::any_of(
      names, [&api](const std::string& name) { return api.setVoiceByName(name.c_str()) == EE_OK; });
}

// espeak_Synchronize is this same wait with no bound.
void espeak_wait(const EspeakApi& api, double maxSeconds) {
  constexpr std::chrono::milliseconds poll_interval{20};
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(std::max(maxSeconds, 0.0)));
  while (api.isPlaying() != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(poll_interval);
  }
}

}  // namespace

std::optional<SpeechBackend> open_system_voice(std::string& whyNot) {
  void* library = dlopen("libespeak-ng.so.1", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    whyNot = load_failure();
    return std::nullopt;
  }
  EspeakApi api{};
  if (!resolve(library, "espeak_Initialize", api.initialize) ||
      !resolve(library, "espeak_SetVoiceByName", api.setVoiceByName) ||
      !resolve(library, "espeak_Cancel", api.cancel) ||
      !resolve(library, "espeak_Synth", api.synth) ||
      !resolve(library, "espeak_IsPlaying", api.isPlaying)) {
    whyNot = "libespeak-ng.so.1 lacks a function it should have";
    dlclose(library);
    return std::nullopt;
  }
  // With the don't-exit flag, missing voice data give a sample rate of 0
  // rather than an error; and a voice that cannot be set says nothing.
  constexpr int dont_exit_on_error = 0x8000;
  const LocaleKept locale;
  // Its playback thread may be running after either: the library stays loaded.
  if (api.initialize(AUDIO_OUTPUT_PLAYBACK, 0, nullptr, dont_exit_on_error) <= 0) {
    whyNot = "espeak-ng finds no voice data";
    return std::nullopt;
  }
  if (!set_voice(api)) {
    whyNot = "espeak-ng has no English voice";
    return std::nullopt;
  }
  // The audio device opens with the first text: an empty one opens it now,
  // while the game starts, rather than on the key press that first needs
  // the voice.
  if (!espeak_say(api, "", false)) {
    whyNot = "espeak-ng does not take a text";
    return std::nullopt;
  }
  espeak_wait(api, device_start_seconds);
  return SpeechBackend{
      .say = [api](const std::string& text,
                   bool interrupt) { return espeak_say(api, text, interrupt); },
      .sayAndWait =
          [api](const std::string& text, double maxSeconds) {
            if (!espeak_say(api, text, true)) {
              return false;
            }
            espeak_wait(api, maxSeconds);
            return true;
          },
      .cancel = [api] { api.cancel(); },
      .close = {},
      .mute = {},
      .ready = {},
      .withdraw = {},
  };
}

}  // namespace liborvellegames::platform
