// SPDX-License-Identifier: GPL-3.0-or-later
// The Speech Dispatcher backend's socket, every wait on it bounded; the
// daemon's address as the client library finds it, and the daemon started
// as the client library would.
#include <netdb.h>
#include <poll.h>
#include <speech-dispatcher/libspeechd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "child_process.hpp"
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

DaemonConnection connect_to(const SocketAddress& target, SpeechClock::time_point deadline) {
  const int socketFd = start_connecting(target);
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

// The daemon as the client library would start it where none listens: its
// own command (SPEECHD_CMD, else the installed daemon), told where to
// listen, as a process of the game's own. Its parent process ends once the
// daemon is ready; true when it did so with success by `deadline`.
bool start_daemon(const SPDConnectionAddress& address, SpeechClock::time_point deadline) {
  const char* command = std::getenv("SPEECHD_CMD");
  std::vector<std::string> arguments{command != nullptr ? command : "/usr/bin/speech-dispatcher",
                                     "--spawn", "--communication-method"};
  if (address.method == SPD_METHOD_UNIX_SOCKET) {
    arguments.insert(arguments.end(), {"unix_socket", "--socket-path", address.unix_socket_name});
  } else {
    // Only a daemon on this machine can be started from here.
    const std::string host = address.inet_socket_host != nullptr ? address.inet_socket_host : "";
    if (host != "localhost" && host != "127.0.0.1" && host != "::1") {
      return false;
    }
    arguments.insert(arguments.end(),
                     {"inet_socket", "--port", std::to_string(address.inet_socket_port)});
  }
  const pid_t starter = start_child(arguments);
  if (starter < 0) {
    return false;
  }
  constexpr milliseconds poll_interval{10};
  for (;;) {
    int status = 0;
    const pid_t ended = waitpid(starter, &status, WNOHANG);
    if (ended == starter || (ended < 0 && errno != EINTR)) {
      return ended == starter && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    if (SpeechClock::now() >= deadline) {
      // Collected as soon as it ends, so that it is no zombie for the rest of
      // the game. The waiting thread shares nothing but the process's id.
      std::thread([starter] {
        while (waitpid(starter, nullptr, 0) < 0 && errno == EINTR) {
        }
      }).detach();
      return false;
    }
    std::this_thread::sleep_for(poll_interval);
  }
}

// The most one call takes: a reply of thousands of lines (the voice list) is
// taken a part at a time by the calls that come, never held whole.
constexpr std::size_t most_received_bytes = std::size_t{64} << 10;

std::optional<std::string> receive_available(int socketFd) {
  std::string bytes;
  char buffer[4096];
  while (bytes.size() < most_received_bytes) {
    const ssize_t received = recv(socketFd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (received > 0) {
      bytes.append(buffer, static_cast<std::size_t>(received));
    } else if (received == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      return bytes.empty() ? std::nullopt : std::optional(bytes);
    } else if (errno != EINTR) {
      return bytes;
    }
  }
  return bytes;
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

std::optional<SpeechDispatcherApi> load_speech_dispatcher_api(std::string& whyNot) {
  // Only the address is taken from the client library, which is not needed
  // afterwards.
  void* library = dlopen("libspeechd.so.2", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    whyNot = load_failure();
    return std::nullopt;
  }
  SPDConnectionAddress* (*defaultAddress)(char**) = nullptr;
  void (*freeAddress)(SPDConnectionAddress*) = nullptr;
  if (!resolve(library, "spd_get_default_address", defaultAddress) ||
      !resolve(library, "SPDConnectionAddress__free", freeAddress)) {
    whyNot = "libspeechd.so.2 lacks a function it should have";
    dlclose(library);
    return std::nullopt;
  }
  char* error = nullptr;
  const std::shared_ptr<SPDConnectionAddress> address(defaultAddress(&error), freeAddress);
  std::free(error);
  // A host name is looked up here, once, while the game starts: never on
  // a key press.
  const auto target = address ? socket_address(*address) : std::nullopt;
  return SpeechDispatcherApi{
      .connect = [target](SpeechClock::time_point deadline) -> DaemonConnection {
        return target ? connect_to(*target, deadline) : DaemonConnection{};
      },
      .spawn =
          [address](SpeechClock::time_point deadline) {
            return address && start_daemon(*address, deadline);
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
