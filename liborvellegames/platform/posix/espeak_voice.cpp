// SPDX-License-Identifier: GPL-3.0-or-later
#include "espeak_voice.hpp"

#include <espeak-ng/speak_lib.h>
#include <pcaudiolib/audio.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <liborvellegames/platform/speech_language.hpp>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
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
  espeak_ERROR (*setParameter)(espeak_PARAMETER, int, int);
  int (*getParameter)(espeak_PARAMETER, int);
};

// Queues `text` behind what is being said: false when espeak-ng dropped it
// (its buffer full, or a fault).
bool espeak_queue(const EspeakApi& api, const std::string& text) {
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

// ALSA prints every step of a device it fails to open ("ALSA lib ...
// Unknown PCM default"), lines the player did not cause: the failure is said
// once, in words, by the voice's opening instead.
void ignore_alsa_error(const char* /*file*/, int /*line*/, const char* /*function*/, int /*error*/,
                       const char* /*format*/, ...) {}

void quiet_alsa() {
  // Loaded already where espeak-ng's audio goes through ALSA; else nothing to quiet.
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  if (alsa == nullptr) {
    return;
  }
  int (*setHandler)(decltype(&ignore_alsa_error)) = nullptr;
  if (resolve(alsa, "snd_lib_error_set_handler", setHandler)) {
    setHandler(ignore_alsa_error);
  }
  dlclose(alsa);  // the reference RTLD_NOLOAD took: the library stays
}

struct AudioApi {
  audio_object* (*create)(const char*, const char*, const char*);
  int (*open)(audio_object*, audio_object_format, std::uint32_t, std::uint8_t);
  void (*close)(audio_object*);
  void (*destroy)(audio_object*);
  const char* (*strerror)(audio_object*, int);
};

// Why the audio device espeak-ng plays on cannot be opened at `rate` (Hz, mono),
// tried as espeak-ng opens it, through its audio library; empty when it opens. espeak-ng
// itself would only print "error: ..." at every text it could not play.
std::string audio_device_failure(int rate) {
  void* library = dlopen("libpcaudio.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  AudioApi api{};
  if (library == nullptr || !resolve(library, "create_audio_device_object", api.create) ||
      !resolve(library, "audio_object_open", api.open) ||
      !resolve(library, "audio_object_close", api.close) ||
      !resolve(library, "audio_object_destroy", api.destroy) ||
      !resolve(library, "audio_object_strerror", api.strerror)) {
    if (library != nullptr) {
      dlclose(library);
    }
    return {};  // espeak-ng plays some other way, which it answers for itself
  }
  std::string failure;
  if (audio_object* device = api.create(nullptr, "eSpeak", "Text-to-Speech"); device == nullptr) {
    failure = "it finds no audio output";
  } else {
    if (const int error =
            api.open(device, AUDIO_OBJECT_FORMAT_S16LE, static_cast<std::uint32_t>(rate), 1);
        error != 0) {
      const char* why = api.strerror(device, error);
      failure = std::string("its audio device cannot be opened (") +
                (why != nullptr ? why : "no reason given") + ")";
    } else {
      api.close(device);
    }
    api.destroy(device);
  }
  dlclose(library);
  return failure;
}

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

// espeak_Synchronize is this same wait, with no bound.
void espeak_wait(const EspeakApi& api, double maxSeconds, std::chrono::milliseconds pollInterval) {
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(std::max(maxSeconds, 0.0)));
  while (api.isPlaying() != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(pollInterval);
  }
}

// The voice as its functions share it.
struct EspeakVoice {
  EspeakApi api;
  std::once_flag deviceAwaited;
};

// espeak-ng holds its device for open only once its own thread has played a
// text through it. A cancel that stops that thread before then has the device
// opened behind its back, and every later text fails ("error: File exists"):
// the voice stays mute. So the first request waits until the opening text is
// played, a few milliseconds, bounded for a device that hangs.
void await_device(EspeakVoice& voice) {
  constexpr double device_open_seconds = 1.0;
  std::call_once(voice.deviceAwaited, [&voice] {
    espeak_wait(voice.api, device_open_seconds, std::chrono::milliseconds{1});
  });
}

// Queues `text` behind what is being said, or in its place with `interrupt`.
bool espeak_say(EspeakVoice& voice, const std::string& text, bool interrupt) {
  await_device(voice);
  if (interrupt) {
    voice.api.cancel();
  }
  return espeak_queue(voice.api, text);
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
      !resolve(library, "espeak_IsPlaying", api.isPlaying) ||
      !resolve(library, "espeak_SetParameter", api.setParameter) ||
      !resolve(library, "espeak_GetParameter", api.getParameter)) {
    whyNot = "libespeak-ng.so.1 lacks a function it should have";
    dlclose(library);
    return std::nullopt;
  }
  // With the don't-exit flag, missing voice data give a sample rate of 0
  // rather than an error; and a voice that cannot be set says nothing.
  constexpr int dont_exit_on_error = 0x8000;
  const LocaleKept locale;
  quiet_alsa();
  // Its playback thread may be running after any of these: the library stays loaded.
  const int rate = api.initialize(AUDIO_OUTPUT_PLAYBACK, 0, nullptr, dont_exit_on_error);
  if (rate <= 0) {
    whyNot = "espeak-ng finds no voice data";
    return std::nullopt;
  }
  if (!set_voice(api)) {
    whyNot = "espeak-ng has no English voice";
    return std::nullopt;
  }
  if (std::string failure = audio_device_failure(rate); !failure.empty()) {
    whyNot = std::move(failure);
    return std::nullopt;
  }
  // The audio device opens with the first text: an empty one has it opened
  // now, on espeak-ng's own thread while the game starts, rather than on the
  // key press that first needs the voice.
  if (!espeak_queue(api, "")) {
    whyNot = "espeak-ng does not take a text";
    return std::nullopt;
  }
  // The voice's own volume (0 to 200) is the loudest the game asks for.
  constexpr int current_value = 1;
  const int ownVolume = api.getParameter(espeakVOLUME, current_value);
  const auto voice = std::make_shared<EspeakVoice>();
  voice->api = api;
  return SpeechBackend{
      .say = [voice](const std::string& text,
                     bool interrupt) { return espeak_say(*voice, text, interrupt); },
      .sayAndWait =
          [voice](const std::string& text, double maxSeconds) {
            if (!espeak_say(*voice, text, true)) {
              return false;
            }
            espeak_wait(voice->api, maxSeconds, std::chrono::milliseconds{20});
            return true;
          },
      .cancel =
          [voice] {
            await_device(*voice);
            voice->api.cancel();
          },
      .close = {},
      .mute = {},
      .ready = {},
      .withdraw = {},
      .setVolume =
          [voice, ownVolume](double level) {
            voice->api.setParameter(
                espeakVOLUME,
                static_cast<int>(std::lround(std::clamp(level, 0.0, 1.0) * ownVolume)), 0);
          },
  };
}

}  // namespace liborvellegames::platform
