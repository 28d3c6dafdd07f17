// The Speech Dispatcher client library as the speech backend uses it, behind
// a table of functions so tests can put a scripted client in its place.
#pragma once

#include <speech-dispatcher/libspeechd.h>

#include <liborvellegames/platform/speech_backends.hpp>
#include <optional>

namespace liborvellegames::platform {

// The part of the Speech Dispatcher client library that the game uses.
struct SpeechDispatcherApi {
  SPDConnection* (*open)(const char*, const char*, const char*, SPDConnectionMode);
  int (*cancel)(SPDConnection*);
  int (*say)(SPDConnection*, SPDPriority, const char*);
  void (*close)(SPDConnection*);
};

// Loads libspeechd.so.2; nothing when it or one of its functions is missing.
std::optional<SpeechDispatcherApi> load_speech_dispatcher_api();

// Opens one connection with the client library's defaults; nothing when no
// service answers.
std::optional<SpeechBackend> connect_speech_dispatcher(const SpeechDispatcherApi& api);

}  // namespace liborvellegames::platform
