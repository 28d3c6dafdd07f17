#include <dlfcn.h>
#include <espeak-ng/speak_lib.h>

#include <csignal>
#include <memory>

#include "speech_dispatcher_client.hpp"

namespace liborvellegames::platform {
namespace {

template <typename Function>
bool resolve(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

struct EspeakApi {
  int (*initialize)(espeak_AUDIO_OUTPUT, int, const char*, int);
  espeak_ERROR (*set_voice_by_name)(const char*);
  espeak_ERROR (*cancel)();
  espeak_ERROR (*synth)(const void*, size_t, unsigned int, espeak_POSITION_TYPE, unsigned int,
                        unsigned int, unsigned int*, void*);
};

}  // namespace

std::optional<SpeechDispatcherApi> load_speech_dispatcher_api() {
  // Kept loaded for the program's life: the connection's functions live here.
  void* library = dlopen("libspeechd.so.2", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    return std::nullopt;
  }
  SpeechDispatcherApi api{};
  if (!resolve(library, "spd_open", api.open) || !resolve(library, "spd_cancel", api.cancel) ||
      !resolve(library, "spd_say", api.say) || !resolve(library, "spd_close", api.close)) {
    dlclose(library);
    return std::nullopt;
  }
  return api;
}

std::optional<SpeechBackend> connect_speech_dispatcher(const SpeechDispatcherApi& api) {
  // A daemon that goes away would otherwise kill the game with SIGPIPE on
  // the next say; ignored, the call just fails.
  std::signal(SIGPIPE, SIG_IGN);
  SPDConnection* connection = api.open("liborvellegames", "main", nullptr, SPD_MODE_SINGLE);
  if (connection == nullptr) {
    return std::nullopt;
  }
  auto shared = std::make_shared<SPDConnection*>(connection);
  return SpeechBackend{
      .say =
          [api, shared](const std::string& text, bool interrupt) {
            if (*shared == nullptr) {
              return;
            }
            if (interrupt) {
              api.cancel(*shared);
            }
            api.say(*shared, SPD_MESSAGE, text.c_str());
          },
      .close =
          [api, shared] {
            if (*shared != nullptr) {
              api.close(*shared);
              *shared = nullptr;
            }
          },
  };
}

std::optional<SpeechBackend> open_speech_dispatcher() {
  const auto api = load_speech_dispatcher_api();
  return api ? connect_speech_dispatcher(*api) : std::nullopt;
}

std::optional<SpeechBackend> open_system_voice() {
  void* library = dlopen("libespeak-ng.so.1", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    return std::nullopt;
  }
  EspeakApi api{};
  if (!resolve(library, "espeak_Initialize", api.initialize) ||
      !resolve(library, "espeak_SetVoiceByName", api.set_voice_by_name) ||
      !resolve(library, "espeak_Cancel", api.cancel) ||
      !resolve(library, "espeak_Synth", api.synth)) {
    dlclose(library);
    return std::nullopt;
  }
  constexpr int dont_exit_on_error = 0x8000;
  if (api.initialize(AUDIO_OUTPUT_PLAYBACK, 0, nullptr, dont_exit_on_error) < 0) {
    dlclose(library);
    return std::nullopt;
  }
  api.set_voice_by_name("en");
  // The screen-reader style voice always cuts off what it is saying.
  return SpeechBackend{
      .say =
          [api](const std::string& text, bool /*interrupt*/) {
            api.cancel();
            api.synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr,
                      nullptr);
          },
      .close = {},
  };
}

}  // namespace liborvellegames::platform
