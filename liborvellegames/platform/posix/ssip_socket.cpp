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
    auto& unixAddress = reinterpret_cast<sockaddr_un&>(result.storage);
    if (address.unix_socket_name == nullptr ||
        std::strlen(address.unix_socket_name) >= sizeof unixAddress.sun_path) {
      return std::nullopt;
    }
    unixAddress.sun_family = AF_UNIX;
    std::strcpy(unixAddress.sun_path, address.unix_socket_name);
    result.length = sizeof unixAddress;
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
  const int socketFd =
      socket(address.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  // A Unix socket whose queue is full says EAGAIN: something is there but
  // does not take connections, which the wait for an answer then shows.
  if (socketFd >= 0 &&
      connect(socketFd, reinterpret_cast<const sockaddr*>(&address.storage), address.length) != 0 &&
      errno != EINPROGRESS && errno != EAGAIN) {
    close(socketFd);
    return -1;
  }
  return socketFd;
}

DaemonConnection connect_at(SPDConnectionAddress* (*defaultAddress)(char**),
                            void (*freeAddress)(SPDConnectionAddress*),
                            SpeechClock::time_point deadline) {
  char* error = nullptr;
  const std::unique_ptr<SPDConnectionAddress, decltype(freeAddress)> address(defaultAddress(&error),
                                                                             freeAddress);
  std::free(error);
  const auto target = address ? socket_address(*address) : std::nullopt;
  const int socketFd = target ? start_connecting(*target) : -1;
  if (socketFd < 0) {
    return {};
  }
  if (!wait_for(socketFd, POLLOUT, deadline)) {
    close(socketFd);
    return {.state = DaemonState::silent};
  }
  int errorCode = 0;
  socklen_t length = sizeof errorCode;
  if (getsockopt(socketFd, SOL_SOCKET, SO_ERROR, &errorCode, &length) != 0 || errorCode != 0) {
    close(socketFd);
    return {};
  }
  return {.state = DaemonState::answering, .socket = socketFd};
}

std::optional<std::string> receive_available(int socketFd) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t received = recv(socketFd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (received > 0) {
      bytes.append(buffer, static_cast<std::size_t>(received));
    } else if (received == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      return bytes.empty() ? std::nullopt : std::optional(bytes);
    } else if (errno != EINTR) {
      return bytes;
    }
  }
}

std::ptrdiff_t send_available(int socketFd, std::string_view bytes) {
  for (;;) {
    const ssize_t sent = ::send(socketFd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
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
  void (*closeConnection)(SPDConnection*) = nullptr;
  SPDConnectionAddress* (*defaultAddress)(char**) = nullptr;
  void (*freeAddress)(SPDConnectionAddress*) = nullptr;
  if (!resolve(library, "spd_open", open) || !resolve(library, "spd_close", closeConnection) ||
      !resolve(library, "spd_get_default_address", defaultAddress) ||
      !resolve(library, "SPDConnectionAddress__free", freeAddress)) {
    if (whyNot != nullptr) {
      *whyNot = "libspeechd.so.2 lacks a function it should have";
    }
    dlclose(library);
    return std::nullopt;
  }
  return SpeechDispatcherApi{
      .connect =
          [defaultAddress, freeAddress](SpeechClock::time_point deadline) {
            return connect_at(defaultAddress, freeAddress, deadline);
          },
      .spawn =
          [open, closeConnection] {
            // The library's open starts the daemon and greets it; its
            // close says goodbye and waits for the answer, which gets no time.
            SPDConnection* connection = open("liborvellegames", "spawn", nullptr, SPD_MODE_SINGLE);
            if (connection == nullptr) {
              return false;
            }
            const timeval moment{.tv_sec = 0, .tv_usec = 1000};
            setsockopt(connection->socket, SOL_SOCKET, SO_RCVTIMEO, &moment, sizeof moment);
            setsockopt(connection->socket, SOL_SOCKET, SO_SNDTIMEO, &moment, sizeof moment);
            closeConnection(connection);
            return true;
          },
      .send = send_available,
      .receive = receive_available,
      .wait =
          [](int socketFd, bool writing, SpeechClock::time_point deadline) {
            wait_for(socketFd, static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), deadline);
          },
      .close = [](int socketFd) { ::close(socketFd); },
      .now = SpeechClock::now,
  };
}

}  // namespace liborvellegames::platform
