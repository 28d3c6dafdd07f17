// SPDX-License-Identifier: GPL-3.0-or-later
// The Speech Dispatcher backend talks SSIP on a socket of its own, every wait
// on the daemon bounded; the client library only starts a daemon where none
// listens. Its socket operations sit behind a table of functions so tests
// can put a scripted daemon in their place.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <liborvellegames/platform/speech_backends.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace liborvellegames::platform {

using SpeechClock = std::chrono::steady_clock;

// What connecting to the daemon's address finds.
enum class DaemonState {
  answering,  // connected
  absent,     // nothing listens there
  silent,     // something listens but does not take the connection in time
};

struct DaemonConnection {
  DaemonState state = DaemonState::absent;
  int socket = -1;  // when connected
};

struct SpeechDispatcherApi {
  // Connects to the address the client library would use, giving up at
  // `deadline`.
  std::function<DaemonConnection(SpeechClock::time_point deadline)> connect;
  // Starts a daemon where none listens, as the client library's open does,
  // giving up at `deadline`: false when it could not.
  std::function<bool(SpeechClock::time_point deadline)> spawn;
  // Writes what the socket takes of `bytes` at once: how many, or -1 once
  // the connection has failed.
  std::function<std::ptrdiff_t(int socket, std::string_view bytes)> send;
  // The bytes the daemon has sent, or the first 64 KiB of them, without
  // waiting: empty when there are none, nothing once the connection has
  // failed or closed.
  std::function<std::optional<std::string>(int socket)> receive;
  // Waits until the daemon has sent something, or the socket takes bytes
  // when `writing`, or `deadline` passes.
  std::function<void(int socket, bool writing, SpeechClock::time_point deadline)> wait;
  std::function<void(int socket)> close;
  std::function<SpeechClock::time_point()> now;
};

// The real sockets, at the address the client library finds, and the daemon
// started as it would start it; nothing when the library or one of its functions is
// missing, and then `whyNot` says which.
std::optional<SpeechDispatcherApi> load_speech_dispatcher_api(std::string& whyNot);

// Opens one connection and sets it up within `startup_bound`; nothing when
// no daemon answers in time (one is spawned first where none listens), and
// then `whyNot` says why.
std::optional<SpeechBackend> connect_speech_dispatcher(const SpeechDispatcherApi& api,
                                                       std::string& whyNot);

// Speech Dispatcher, when its daemon answers; else nothing, and `whyNot`
// says why. A speak whose connection fails reconnects; no speak waits on the
// daemon for more than a few tens of milliseconds.
std::optional<SpeechBackend> open_speech_dispatcher(std::string& whyNot);

// The text of a SPEAK command's data: a dot that starts the text or a CR LF
// line is doubled, and the data end with a line holding one dot.
std::string ssip_data(const std::string& text);

// `text` cut into pieces of at most `limit` bytes, each ending at the last
// line break in reach, else the last space or tab, else a character
// boundary. Joined, they give `text` back.
std::vector<std::string> speech_pieces(const std::string& text, std::size_t limit);

// How long one speak may wait on the daemon in all, reconnecting included.
inline constexpr std::chrono::milliseconds speak_bound{40};
// How long opening the first connection may take, a daemon's start included.
inline constexpr std::chrono::seconds startup_bound{2};
// How long a message the daemon took may go unbegun while nothing of ours
// is spoken before the daemon counts as away, another voice speaking until
// it begins a message again.
inline constexpr std::chrono::seconds unbegun_bound{3};
// The largest message sent in one piece.
inline constexpr std::size_t piece_bytes = 4096;

}  // namespace liborvellegames::platform
