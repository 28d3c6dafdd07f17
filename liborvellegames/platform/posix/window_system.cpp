// SPDX-License-Identifier: GPL-3.0-or-later
// X11 under SDL: its Compose table, its lost connection and its keys held at
// the focus.
#include "window_system.hpp"

#include <SDL.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>

#include "held_keys.hpp"

namespace liborvellegames::platform {
namespace {

void (*displayLost)() = nullptr;  // end_on_lost_display() of the window's room

// glibc's environment is not safe to change while another thread may read
// it, so it is only changed while this thread is the process's only one.
// Linux lists a process's threads in /proc; where they cannot be counted,
// the environment is left alone.
bool only_thread_of_process() {
#ifdef __linux__
  std::error_code error;
  const std::filesystem::directory_iterator tasks("/proc/self/task", error);
  return !error && std::distance(tasks, std::filesystem::directory_iterator()) == 1;
#else
  return false;
#endif
}

// Xlib would call exit() once this returns, running destructors under the
// threads that still play; the handler has its say (Xlib may call it on any
// thread that talks to the display) and the program ends.
int end_on_lost_display(Display* /*display*/) {
  if (displayLost != nullptr) {
    displayLost();
  }
  std::_Exit(1);
}

// Xlib is SDL's to load; the handler goes in only where SDL loaded it.
void watch_the_display() {
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (xlib == nullptr) {
    return;
  }
  using SetHandler = XIOErrorHandler (*)(XIOErrorHandler);
  if (const auto setHandler = reinterpret_cast<SetHandler>(dlsym(xlib, "XSetIOErrorHandler"))) {
    setHandler(end_on_lost_display);
  }
  dlclose(xlib);
}

}  // namespace

// On X11, SDL opens an input method, which reads the locale's whole Compose
// table (thousands of lines, about a third of SDL's start) although the game
// takes no text input, so no key is ever composed. An empty table is named
// while SDL's video starts, and the player's own setting is put back at
// once, so the programs the game starts (the browser) keep it. Where another
// thread already runs (the system voice's), the table is read after all.
bool start_video_and_events() {
  constexpr Uint32 subsystems = SDL_INIT_VIDEO | SDL_INIT_EVENTS;
  if (!only_thread_of_process()) {
    return SDL_Init(subsystems) == 0;
  }
  constexpr const char* variable = "XCOMPOSEFILE";
  const char* players = std::getenv(variable);
  const std::optional<std::string> saved =
      players != nullptr ? std::optional<std::string>(players) : std::nullopt;
  setenv(variable, "/dev/null", 1);
  const bool started = SDL_Init(subsystems) == 0;
  if (saved) {
    setenv(variable, saved->c_str(), 1);
  } else {
    unsetenv(variable);
  }
  return started;
}

void prepare_window_system(std::string_view driver, void (*lost)()) {
  if (driver == "x11") {
    displayLost = lost;
    watch_the_display();
    ignore_keys_held_at_focus();
  }
}

}  // namespace liborvellegames::platform
