// SPDX-License-Identifier: GPL-3.0-or-later
#include <dlfcn.h>
#include <espeak-ng/speak_lib.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "speech_dispatcher_client.hpp"

namespace liborvellegames::platform {
namespace {

using std::chrono::duration_cast;
using std::chrono::microseconds;
using std::chrono::milliseconds;

template <typename Function>
bool resolve(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

SpeechClock::time_point after_seconds(SpeechClock::time_point from, double seconds) {
  return from + duration_cast<SpeechClock::duration>(
                    std::chrono::duration<double>(std::max(seconds, 0.0)));
}

// ---- Waits on sockets that end at a deadline ------------------------------------

int milliseconds_left(SpeechClock::time_point deadline) {
  const auto left = std::chrono::ceil<milliseconds>(deadline - SpeechClock::now());
  return static_cast<int>(std::max<milliseconds::rep>(left.count(), 0));
}

bool wait_for(int socket, short events, SpeechClock::time_point deadline) {
  pollfd entry{.fd = socket, .events = events, .revents = 0};
  int ready = 0;
  do {
    ready = poll(&entry, 1, milliseconds_left(deadline));
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

bool bound_socket_waits(SPDConnection* connection, SpeechClock::time_point deadline) {
  // A zero timeout would mean no bound at all: a passed deadline still gets
  // a moment, enough for a live daemon that has already answered.
  const auto left = std::max(duration_cast<microseconds>(deadline - SpeechClock::now()),
                             microseconds(milliseconds(1)));
  const timeval bound{.tv_sec = static_cast<time_t>(left.count() / 1'000'000),
                      .tv_usec = static_cast<suseconds_t>(left.count() % 1'000'000)};
  return setsockopt(connection->socket, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound) == 0 &&
         setsockopt(connection->socket, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound) == 0;
}

struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
};

// Where the daemon listens, or nothing when `address` names no place.
std::optional<SocketAddress> socket_address(const SPDConnectionAddress& address) {
  SocketAddress result;
  if (address.method == SPD_METHOD_UNIX_SOCKET) {
    auto& unix_address = reinterpret_cast<sockaddr_un&>(result.storage);
    if (address.unix_socket_name == nullptr ||
        std::strlen(address.unix_socket_name) >= sizeof unix_address.sun_path) {
      return std::nullopt;
    }
    unix_address.sun_family = AF_UNIX;
    std::strcpy(unix_address.sun_path, address.unix_socket_name);
    result.length = sizeof unix_address;
    return result;
  }
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(address.inet_socket_port);
  if (getaddrinfo(address.inet_socket_host, port.c_str(), &hints, &found) != 0) {
    return std::nullopt;
  }
  std::memcpy(&result.storage, found->ai_addr, found->ai_addrlen);
  result.length = found->ai_addrlen;
  freeaddrinfo(found);
  return result;
}

// Starts connecting a non-blocking socket: the socket, or -1 when nothing
// listens there.
int start_connecting(const SocketAddress& address) {
  const int socket_fd =
      socket(address.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  // A Unix socket whose queue is full says EAGAIN: something is there but
  // does not take connections, which the wait for an answer then shows.
  if (socket_fd >= 0 &&
      connect(socket_fd, reinterpret_cast<const sockaddr*>(&address.storage), address.length) !=
          0 &&
      errno != EINPROGRESS && errno != EAGAIN) {
    close(socket_fd);
    return -1;
  }
  return socket_fd;
}

DaemonState ask_daemon(int socket_fd, SpeechClock::time_point deadline) {
  if (!wait_for(socket_fd, POLLOUT, deadline)) {
    return DaemonState::silent;
  }
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(socket_fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
    return DaemonState::absent;
  }
  // QUIT is answered at once and leaves the daemon nothing to keep.
  constexpr std::string_view quit = "QUIT\r\n";
  if (send(socket_fd, quit.data(), quit.size(), MSG_NOSIGNAL) !=
          static_cast<ssize_t>(quit.size()) ||
      !wait_for(socket_fd, POLLIN, deadline)) {
    return DaemonState::silent;
  }
  char reply[64];
  const ssize_t received = recv(socket_fd, reply, sizeof reply, 0);
  return received > 0 && reply[0] == '2' ? DaemonState::answering : DaemonState::silent;
}

DaemonState check_daemon_at(SPDConnectionAddress* (*default_address)(char**),
                            void (*free_address)(SPDConnectionAddress*),
                            SpeechClock::time_point deadline) {
  char* error = nullptr;
  const std::unique_ptr<SPDConnectionAddress, decltype(free_address)> address(
      default_address(&error), free_address);
  std::free(error);
  const auto target = address ? socket_address(*address) : std::nullopt;
  const int socket_fd = target ? start_connecting(*target) : -1;
  if (socket_fd < 0) {
    return DaemonState::absent;
  }
  const DaemonState state = ask_daemon(socket_fd, deadline);
  close(socket_fd);
  return state;
}

std::optional<std::string> receive_available(SPDConnection* connection,
                                             SpeechClock::time_point deadline) {
  std::string bytes;
  char buffer[1024];
  for (;;) {
    const ssize_t received = recv(connection->socket, buffer, sizeof buffer, MSG_DONTWAIT);
    if (received > 0) {
      bytes.append(buffer, static_cast<std::size_t>(received));
      continue;
    }
    if (received == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      return std::nullopt;
    }
    if (errno != EINTR && (!bytes.empty() || !wait_for(connection->socket, POLLIN, deadline))) {
      return bytes;
    }
  }
}

// ---- The Speech Dispatcher backend ----------------------------------------------

// The backend's connection, shared by the copies of its functions. Texts
// are sent without waiting for the daemon's replies, which are taken as
// they come: a slow daemon then costs a key press nothing, and a hung one is
// noticed at the next speak.
struct DispatcherLink {
  SpeechDispatcherApi api;
  SPDConnection* connection = nullptr;
  bool closed = false;
  std::string unread;               // reply bytes not yet taken
  int owed = 0;                     // replies still to come
  SpeechClock::time_point heard{};  // when the daemon last answered, or was first owed
  std::string lastMessage;          // the id of the latest message queued
};

// At start-up the daemon may be starting too: it gets a second to answer.
constexpr std::chrono::seconds startup_bound{1};
// How long replies may be owed before the daemon counts as hung.
constexpr std::chrono::seconds reply_patience{1};

void close_at_once(const SpeechDispatcherApi& api, SPDConnection* connection) {
  // The library's close says goodbye and waits for the answer, which a
  // failed daemon gets no time for.
  api.bound_waits(connection, api.now());
  api.close(connection);
}

void drop_connection(DispatcherLink& link) {
  close_at_once(link.api, link.connection);
  link.connection = nullptr;
}

// A new connection with the message priority, or nullptr. Only at start-up
// may the library's open spawn a daemon where none listens: a key press
// cannot wait for that.
SPDConnection* open_connection(const SpeechDispatcherApi& api, SpeechClock::time_point deadline,
                               bool at_startup) {
  const DaemonState state = api.check_daemon(deadline);
  if (state == DaemonState::silent || (state == DaemonState::absent && !at_startup)) {
    return nullptr;
  }
  SPDConnection* connection = api.open("liborvellegames", "main", nullptr, SPD_MODE_SINGLE);
  if (connection == nullptr) {
    return nullptr;
  }
  if (at_startup) {
    deadline = api.now() + startup_bound;
  }
  // The priority holds for the connection's life, so it is sent once here
  // rather than before every text.
  if (!api.bound_waits(connection, deadline) ||
      api.execute_command(connection, "SET SELF PRIORITY MESSAGE") != 0) {
    close_at_once(api, connection);
    return nullptr;
  }
  return connection;
}

void reconnect(DispatcherLink& link, SpeechClock::time_point deadline) {
  if (link.connection != nullptr) {
    drop_connection(link);
  }
  link.connection = open_connection(link.api, deadline, false);
  link.unread.clear();
  link.owed = 0;
}

enum class Line { taken, later, failed };

// Takes the next line the daemon sent, without its line end, waiting for it
// until `deadline`.
Line next_line(DispatcherLink& link, SpeechClock::time_point deadline, std::string& line) {
  for (;;) {
    if (const auto end = link.unread.find("\r\n"); end != std::string::npos) {
      line = link.unread.substr(0, end);
      link.unread.erase(0, end + 2);
      return Line::taken;
    }
    const auto received = link.api.receive(link.connection, deadline);
    if (!received) {
      return Line::failed;
    }
    if (received->empty()) {
      return Line::later;
    }
    link.unread += *received;
  }
}

// Takes the replies owed, waiting for them until `deadline`: false when the
// connection failed, the daemon refused a command, or it owes replies for
// longer than it may.
bool take_replies(DispatcherLink& link, SpeechClock::time_point deadline) {
  std::string line;
  while (link.owed > 0) {
    switch (next_line(link, deadline, line)) {
      case Line::failed: return false;
      case Line::later: return link.api.now() - link.heard < reply_patience;
      case Line::taken: break;
    }
    link.heard = link.api.now();
    // A reply of several lines ends with the one whose code a space follows.
    if (line.size() > 3 && line[3] == '-') {
      if (line.starts_with("225-")) {
        link.lastMessage = line.substr(4);
      }
      continue;
    }
    if (!line.starts_with('2')) {
      return false;
    }
    --link.owed;
  }
  return true;
}

// Commands sent ahead of a message, and how many replies they are owed.
struct Preamble {
  std::string_view commands;
  int replies = 0;
};

constexpr Preamble no_preamble{};
constexpr Preamble cancel{"CANCEL SELF\r\n", 1};
constexpr Preamble end_events{"SET SELF NOTIFICATION END on\r\nSET SELF NOTIFICATION CANCEL on\r\n",
                              2};
constexpr Preamble cancel_and_end_events{
    "CANCEL SELF\r\nSET SELF NOTIFICATION END on\r\nSET SELF NOTIFICATION CANCEL on\r\n", 3};

// Sends `preamble` and `text` as one message, in one write, without waiting
// for the replies.
bool send_message(DispatcherLink& link, Preamble preamble, const std::string& text,
                  SpeechClock::time_point deadline) {
  const std::string bytes = std::string(preamble.commands) + "SPEAK\r\n" + ssip_data(text);
  if (!link.api.bound_waits(link.connection, deadline)) {
    return false;
  }
  char* outcome = link.api.send_data(link.connection, bytes.c_str(), SPD_NO_REPLY);
  std::free(outcome);
  if (outcome == nullptr) {
    return false;
  }
  if (link.owed == 0) {
    link.heard = link.api.now();
  }
  // SPEAK is answered once, its data once more.
  link.owed += preamble.replies + 2;
  return true;
}

// Sends `text` after `preamble` on the open connection when it is sound
// (its replies taken by `replies_by`), else after `fresh_preamble` on a new
// one, where nothing of ours is left to cut off.
bool send_or_reconnect(DispatcherLink& link, Preamble preamble, Preamble fresh_preamble,
                       const std::string& text, SpeechClock::time_point deadline,
                       SpeechClock::time_point replies_by) {
  if (link.connection != nullptr && take_replies(link, replies_by) &&
      send_message(link, preamble, text, deadline)) {
    return true;
  }
  reconnect(link, deadline);
  if (link.connection != nullptr && send_message(link, fresh_preamble, text, deadline)) {
    return true;
  }
  if (link.connection != nullptr) {
    drop_connection(link);
  }
  return false;
}

// Reads the daemon's events until message `id` has been spoken or cut off,
// or `deadline` passes. An event comes as "70x-<message id>",
// "70x-<client id>", "70x <name>".
void wait_for_end_of_message(DispatcherLink& link, const std::string& id,
                             SpeechClock::time_point deadline) {
  std::string eventMessage;
  std::string line;
  while (next_line(link, deadline, line) == Line::taken && line.size() > 3) {
    if (line[3] == '-') {
      if (eventMessage.empty()) {
        eventMessage = line.substr(4);
      }
      continue;
    }
    if (eventMessage == id && (line.starts_with("702") || line.starts_with("703"))) {
      return;
    }
    eventMessage.clear();
  }
}

void dispatcher_say(DispatcherLink& link, const std::string& text, bool interrupt) {
  if (link.closed) {
    return;
  }
  const auto now = link.api.now();
  send_or_reconnect(link, interrupt ? cancel : no_preamble, no_preamble, text, now + speak_bound,
                    now);
}

void dispatcher_say_and_wait(DispatcherLink& link, const std::string& text, double max_seconds) {
  if (link.closed) {
    return;
  }
  const auto deadline = after_seconds(link.api.now(), max_seconds);
  if (send_or_reconnect(link, cancel_and_end_events, end_events, text, deadline, deadline) &&
      take_replies(link, deadline) && link.owed == 0) {
    wait_for_end_of_message(link, link.lastMessage, deadline);
  }
  // Events still to come would be taken for replies: the next speak starts
  // a fresh connection.
  if (link.connection != nullptr) {
    drop_connection(link);
  }
}

SpeechBackend dispatcher_backend(const std::shared_ptr<DispatcherLink>& link) {
  return SpeechBackend{
      .say = [link](const std::string& text,
                    bool interrupt) { dispatcher_say(*link, text, interrupt); },
      .say_and_wait =
          [link](const std::string& text, double max_seconds) {
            dispatcher_say_and_wait(*link, text, max_seconds);
          },
      .close =
          [link] {
            if (link->connection != nullptr) {
              drop_connection(*link);
            }
            link->closed = true;
          },
  };
}

// ---- The system voice -----------------------------------------------------------

struct EspeakApi {
  int (*initialize)(espeak_AUDIO_OUTPUT, int, const char*, int);
  espeak_ERROR (*set_voice_by_name)(const char*);
  espeak_ERROR (*cancel)();
  espeak_ERROR (*synth)(const void*, size_t, unsigned int, espeak_POSITION_TYPE, unsigned int,
                        unsigned int, unsigned int*, void*);
  int (*is_playing)();
};

// The screen-reader style voice always cuts off what it is saying.
void espeak_say(const EspeakApi& api, const std::string& text) {
  api.cancel();
  api.synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
}

// espeak_Synchronize is this same wait with no bound.
void espeak_wait(const EspeakApi& api, double max_seconds) {
  constexpr milliseconds poll_interval{20};
  const auto deadline = after_seconds(SpeechClock::now(), max_seconds);
  while (api.is_playing() != 0 && SpeechClock::now() < deadline) {
    std::this_thread::sleep_for(poll_interval);
  }
}

}  // namespace

std::string ssip_data(const std::string& text) {
  std::string data;
  data.reserve(text.size() + 8);
  if (text.starts_with('.')) {
    data += '.';
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    data += text[i];
    if (text[i] == '\n' && i > 0 && text[i - 1] == '\r' && i + 1 < text.size() &&
        text[i + 1] == '.') {
      data += '.';
    }
  }
  data += "\r\n.\r\n";
  return data;
}

std::optional<SpeechDispatcherApi> load_speech_dispatcher_api() {
  // Kept loaded for the program's life: the connection's functions live here.
  void* library = dlopen("libspeechd.so.2", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    return std::nullopt;
  }
  SPDConnection* (*open)(const char*, const char*, const char*, SPDConnectionMode) = nullptr;
  int (*execute_command)(SPDConnection*, const char*) = nullptr;
  char* (*send_data)(SPDConnection*, const char*, int) = nullptr;
  void (*close)(SPDConnection*) = nullptr;
  SPDConnectionAddress* (*default_address)(char**) = nullptr;
  void (*free_address)(SPDConnectionAddress*) = nullptr;
  if (!resolve(library, "spd_open", open) ||
      !resolve(library, "spd_execute_command", execute_command) ||
      !resolve(library, "spd_send_data", send_data) || !resolve(library, "spd_close", close) ||
      !resolve(library, "spd_get_default_address", default_address) ||
      !resolve(library, "SPDConnectionAddress__free", free_address)) {
    dlclose(library);
    return std::nullopt;
  }
  return SpeechDispatcherApi{
      .open = open,
      .execute_command = execute_command,
      .send_data = send_data,
      .close = close,
      .check_daemon =
          [default_address, free_address](SpeechClock::time_point deadline) {
            return check_daemon_at(default_address, free_address, deadline);
          },
      .bound_waits = bound_socket_waits,
      .receive = receive_available,
      .now = SpeechClock::now,
  };
}

std::optional<SpeechBackend> connect_speech_dispatcher(const SpeechDispatcherApi& api) {
  // A daemon that goes away would otherwise kill the game with SIGPIPE on
  // the next say; ignored, the call just fails.
  std::signal(SIGPIPE, SIG_IGN);
  auto link = std::make_shared<DispatcherLink>();
  link->api = api;
  link->connection = open_connection(api, api.now() + startup_bound, true);
  if (link->connection == nullptr) {
    return std::nullopt;
  }
  return dispatcher_backend(link);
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
      !resolve(library, "espeak_Synth", api.synth) ||
      !resolve(library, "espeak_IsPlaying", api.is_playing)) {
    dlclose(library);
    return std::nullopt;
  }
  // With the don't-exit flag, missing voice data give a sample rate of 0
  // rather than an error; and a voice that cannot be set says nothing.
  constexpr int dont_exit_on_error = 0x8000;
  if (api.initialize(AUDIO_OUTPUT_PLAYBACK, 0, nullptr, dont_exit_on_error) <= 0 ||
      api.set_voice_by_name("en") != EE_OK) {
    // Its playback thread may be running: the library stays loaded.
    return std::nullopt;
  }
  return SpeechBackend{
      .say = [api](const std::string& text, bool /*interrupt*/) { espeak_say(api, text); },
      .say_and_wait =
          [api](const std::string& text, double max_seconds) {
            espeak_say(api, text);
            espeak_wait(api, max_seconds);
          },
      .close = {},
  };
}

}  // namespace liborvellegames::platform
