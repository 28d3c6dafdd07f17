// SPDX-License-Identifier: GPL-3.0-or-later
// The Speech Dispatcher backend's socket, every wait on it bounded, and the
// client library that finds the daemon's address and starts a daemon.
#include <netdb.h>
#include <poll.h>
#include <speech-dispatcher/libspeechd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "dynamic_library.hpp"
#include "speech_dispatcher_client.hpp"

namespace liborvellegames::platform {
namespace {

using std::chrono::milliseconds;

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

DaemonConnection connect_at(SPDConnectionAddress* (*default_address)(char**),
                            void (*free_address)(SPDConnectionAddress*),
                            SpeechClock::time_point deadline) {
  char* error = nullptr;
  const std::unique_ptr<SPDConnectionAddress, decltype(free_address)> address(
      default_address(&error), free_address);
  std::free(error);
  const auto target = address ? socket_address(*address) : std::nullopt;
  const int socket_fd = target ? start_connecting(*target) : -1;
  if (socket_fd < 0) {
    return {};
  }
  if (!wait_for(socket_fd, POLLOUT, deadline)) {
    close(socket_fd);
    return {.state = DaemonState::silent};
  }
  int error_code = 0;
  socklen_t length = sizeof error_code;
  if (getsockopt(socket_fd, SOL_SOCKET, SO_ERROR, &error_code, &length) != 0 || error_code != 0) {
    close(socket_fd);
    return {};
  }
  return {.state = DaemonState::answering, .socket = socket_fd};
}

std::optional<std::string> receive_available(int socket_fd) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t received = recv(socket_fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (received > 0) {
      bytes.append(buffer, static_cast<std::size_t>(received));
    } else if (received == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      return bytes.empty() ? std::nullopt : std::optional(bytes);
    } else if (errno != EINTR) {
      return bytes;
    }
  }
}

std::ptrdiff_t send_available(int socket_fd, std::string_view bytes) {
  for (;;) {
    const ssize_t sent = ::send(socket_fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent >= 0) {
      return sent;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      return 0;
    }
    if (errno != EINTR) {
      return -1;
    }
  }
}

}  // namespace

std::optional<SpeechDispatcherApi> load_speech_dispatcher_api(std::string* whyNot) {
  // Kept loaded for the program's life: its functions are called later.
  void* library = dlopen("libspeechd.so.2", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    if (whyNot != nullptr) {
      *whyNot = load_failure();
    }
    return std::nullopt;
  }
  SPDConnection* (*open)(const char*, const char*, const char*, SPDConnectionMode) = nullptr;
  void (*close_connection)(SPDConnection*) = nullptr;
  SPDConnectionAddress* (*default_address)(char**) = nullptr;
  void (*free_address)(SPDConnectionAddress*) = nullptr;
  if (!resolve(library, "spd_open", open) || !resolve(library, "spd_close", close_connection) ||
      !resolve(library, "spd_get_default_address", default_address) ||
      !resolve(library, "SPDConnectionAddress__free", free_address)) {
    if (whyNot != nullptr) {
      *whyNot = "libspeechd.so.2 lacks a function it should have";
    }
    dlclose(library);
    return std::nullopt;
  }
  return SpeechDispatcherApi{
      .connect =
          [default_address, free_address](SpeechClock::time_point deadline) {
            return connect_at(default_address, free_address, deadline);
          },
      .spawn =
          [open, close_connection] {
            // The library's open starts the daemon and greets it; its
            // close says goodbye and waits for the answer, which gets no time.
            SPDConnection* connection = open("liborvellegames", "spawn", nullptr, SPD_MODE_SINGLE);
            if (connection == nullptr) {
              return false;
            }
            const timeval moment{.tv_sec = 0, .tv_usec = 1000};
            setsockopt(connection->socket, SOL_SOCKET, SO_RCVTIMEO, &moment, sizeof moment);
            setsockopt(connection->socket, SOL_SOCKET, SO_SNDTIMEO, &moment, sizeof moment);
            close_connection(connection);
            return true;
          },
      .send = send_available,
      .receive = receive_available,
      .wait =
          [](int socket_fd, bool writing, SpeechClock::time_point deadline) {
            wait_for(socket_fd, static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), deadline);
          },
      .close = [](int socket_fd) { ::close(socket_fd); },
      .now = SpeechClock::now,
  };
}

}  // namespace liborvellegames::platform
