// SPDX-License-Identifier: GPL-3.0-or-later
// The floor under the game's key to speech: a program that only opens an SDL
// window and, for each key pressed in it, has the speech daemon at
// SPEECHD_ADDRESS ("unix_socket:PATH") cut off what it said and say the
// key's name. It says "ready" once the window waits for keys; Escape ends it.
// measure.py times it beside the game, so the game's figure can be read
// against what any program that speaks on a key press pays.
#include <SDL.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

int connect_to_daemon() {
  const char* address = std::getenv("SPEECHD_ADDRESS");
  constexpr std::string_view method = "unix_socket:";
  if (address == nullptr || !std::string_view(address).starts_with(method)) {
    std::fprintf(stderr, "speech_floor: SPEECHD_ADDRESS must be unix_socket:PATH\n");
    return -1;
  }
  const std::string_view path = std::string_view(address).substr(method.size());
  sockaddr_un daemon{};
  daemon.sun_family = AF_UNIX;
  if (path.size() >= sizeof daemon.sun_path) {
    return -1;
  }
  path.copy(daemon.sun_path, path.size());
  const int socketFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socketFd < 0 ||
      connect(socketFd, reinterpret_cast<const sockaddr*>(&daemon), sizeof daemon) != 0) {
    std::perror("speech_floor: connecting to the speech daemon");
    return -1;
  }
  return socketFd;
}

// Sends `command` whole, then reads until `replies` final reply lines (a code
// and a space) have come: the daemon is never left with unread answers.
bool exchange(int socketFd, const std::string& command, int replies) {
  for (std::size_t sent = 0; sent < command.size();) {
    const ssize_t n = send(socketFd, command.data() + sent, command.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      return false;
    }
    sent += static_cast<std::size_t>(n);
  }
  std::string input;
  while (replies > 0) {
    char buffer[512];
    const ssize_t n = recv(socketFd, buffer, sizeof buffer, 0);
    if (n <= 0) {
      return false;
    }
    input.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end = 0; (end = input.find("\r\n")) != std::string::npos;
         input.erase(0, end + 2)) {
      if (end >= 4 && input[3] == ' ') {
        --replies;
      }
    }
  }
  return true;
}

// One write: the cancel, the speak and its text, a leading dot doubled.
bool say(int socketFd, std::string_view text) {
  std::string command = "CANCEL SELF\r\nSPEAK\r\n";
  if (text.starts_with('.')) {
    command += '.';
  }
  command += text;
  command += "\r\n.\r\n";
  return exchange(socketFd, command, 3);
}

}  // namespace

int main() {
  const int daemon = connect_to_daemon();
  if (daemon < 0 || !exchange(daemon, "SET SELF CLIENT_NAME floor:speech_floor:main\r\n", 1)) {
    return 1;
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "speech_floor: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("speech floor", SDL_WINDOWPOS_UNDEFINED,
                                        SDL_WINDOWPOS_UNDEFINED, 320, 200, SDL_WINDOW_SHOWN);
  if (window == nullptr) {
    std::fprintf(stderr, "speech_floor: %s\n", SDL_GetError());
    return 1;
  }
  SDL_StopTextInput();
  bool speaking = say(daemon, "ready");
  SDL_Event event;
  while (speaking && SDL_WaitEvent(&event) != 0) {
    if (event.type == SDL_QUIT) {
      break;
    }
    if (event.type != SDL_KEYDOWN || event.key.repeat != 0) {
      continue;
    }
    if (event.key.keysym.sym == SDLK_ESCAPE) {
      break;
    }
    speaking = say(daemon, SDL_GetKeyName(event.key.keysym.sym));
  }
  // No SDL teardown: SDL wakes its own wait with a message to the window on a
  // second X connection, which can reach the server after a window destroyed
  // at once, and Xlib ends the program on the error. The exit closes it all.
  return speaking ? 0 : 1;
}
