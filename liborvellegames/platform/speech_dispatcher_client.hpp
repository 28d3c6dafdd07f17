// SPDX-License-Identifier: GPL-3.0-or-later
// The Speech Dispatcher client library as the speech backend uses it, behind
// a table of functions so tests can put a scripted client in its place.
#pragma once

#include <speech-dispatcher/libspeechd.h>

#include <chrono>
#include <functional>
#include <liborvellegames/platform/speech_backends.hpp>
#include <optional>
#include <string>

namespace liborvellegames::platform {

using SpeechClock = std::chrono::steady_clock;

// What a connect-and-answer check finds at the daemon's address.
enum class DaemonState {
  answering,
  absent,  // nothing listens there
  silent,  // something listens but does not answer in time
};

// The part of the client library that the backend uses, and the few socket
// operations of its own that keep every wait on the daemon bounded.
struct SpeechDispatcherApi {
  std::function<SPDConnection*(const char*, const char*, const char*, SPDConnectionMode)> open;
  // One command and its reply: 0 when the daemon accepted it.
  std::function<int(SPDConnection*, const char*)> execute_command;
  // Sends bytes as they are; with SPD_NO_REPLY, returns something to be
  // freed with free() when they were written, nullptr when not.
  std::function<char*(SPDConnection*, const char*, int)> send_data;
  std::function<void(SPDConnection*)> close;
  // Connects to the address the library's open would use and asks for an
  // answer, giving up at `deadline`.
  std::function<DaemonState(SpeechClock::time_point deadline)> check_daemon;
  // Makes each wait in the library's calls on the connection end by
  // `deadline` (or a moment later when it has passed); false when it cannot.
  std::function<bool(SPDConnection*, SpeechClock::time_point deadline)> bound_waits;
  // The bytes the daemon has sent on the connection, waiting until
  // `deadline` while there are none (empty then); nothing once the
  // connection has failed or closed.
  std::function<std::optional<std::string>(SPDConnection*, SpeechClock::time_point deadline)>
      receive;
  std::function<SpeechClock::time_point()> now;
};

// Loads libspeechd.so.2; nothing when it or one of its functions is missing.
std::optional<SpeechDispatcherApi> load_speech_dispatcher_api();

// Opens one connection with the client library's defaults, after checking
// that the daemon answers within a second; nothing when it is silent, or
// absent and not started by the library's own spawning.
std::optional<SpeechBackend> connect_speech_dispatcher(const SpeechDispatcherApi& api);

// The text of a SPEAK command's data, as the library's own say sends it: a
// dot that starts the text or a CR LF line is doubled, and the data end
// with a line holding one dot.
std::string ssip_data(const std::string& text);

// How long one speak may wait on the daemon in all, reconnecting included.
inline constexpr std::chrono::milliseconds speak_bound{40};

}  // namespace liborvellegames::platform
