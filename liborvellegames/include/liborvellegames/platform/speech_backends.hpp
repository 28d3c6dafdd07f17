// The speech services the library can talk through: Speech Dispatcher and
// the system voice (espeak-ng). Both client libraries are loaded at run
// time, so the game runs where either is missing.
#pragma once

#include <speech-dispatcher/libspeechd.h>

#include <functional>
#include <optional>
#include <string>

namespace liborvellegames::platform {

// One open speech service.
struct SpeechBackend {
  // Says `text`; with `interrupt`, cuts off what is being said first.
  std::function<void(const std::string& text, bool interrupt)> say;
  // Releases the connection; empty when there is nothing to release.
  std::function<void()> close;
};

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

// Speech Dispatcher, when its client library is present and connects.
std::optional<SpeechBackend> open_speech_dispatcher();

// The system voice through espeak-ng, when its library is present and starts.
std::optional<SpeechBackend> open_system_voice();

}  // namespace liborvellegames::platform
