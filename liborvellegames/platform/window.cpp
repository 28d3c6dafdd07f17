// SPDX-License-Identifier: GPL-3.0-or-later
#include <SDL.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <liborvellegames/platform/events.hpp>
#include <liborvellegames/platform/window.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace liborvellegames::platform {
namespace {

SDL_Window* window = nullptr;
std::function<void()> displayLostHandler;

// glibc's environment is not safe to change while another thread may read
// it, so it is only changed while this thread is the process's only one.
bool only_thread_of_process() {
  std::error_code error;
  const std::filesystem::directory_iterator tasks("/proc/self/task", error);
  return !error && std::distance(tasks, std::filesystem::directory_iterator()) == 1;
}

// On X11, SDL opens an input method, which reads the locale's whole Compose
// table (thousands of lines, about a third of SDL's start) although the game
// takes no text input, so no key is ever composed. An empty table is named
// while SDL's video starts, and the player's own setting is put back at
// once, so the programs the game starts (the browser) keep it. Where another
// thread already runs (the system voice's), the table is read after all.
bool start_video_without_compose_table() {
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

// A video driver that never delivers a key: SDL falls back to these where
// there is no desktop session, and the tests name them on purpose.
bool reads_no_keys(std::string_view driver) { return driver == "offscreen" || driver == "dummy"; }

bool named_in_environment(std::string_view driver) {
  const char* named = std::getenv("SDL_VIDEODRIVER");
  std::string_view rest = named != nullptr ? named : "";
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    const std::string name(rest.substr(0, comma));
    if (strcasecmp(name.c_str(), std::string(driver).c_str()) == 0) {
      return true;
    }
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
  }
  return false;
}

// Xlib would call exit() once this returns, running destructors under the
// threads that still play; the handler has its say and the program ends.
int end_on_lost_display(Display* /*display*/) {
  if (displayLostHandler) {
    displayLostHandler();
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

void open_window(const std::string& title, int width, int height) {
  // SDL would turn Ctrl+C in a terminal into a close request, which the
  // game ignores; without its handlers the signal still ends the program.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (!start_video_without_compose_table()) {
    throw std::runtime_error(std::string("cannot start SDL: ") + SDL_GetError());
  }
  const std::string_view driver = SDL_GetCurrentVideoDriver();
  if (reads_no_keys(driver) && !named_in_environment(driver)) {
    SDL_Quit();
    throw std::runtime_error("the game needs a graphical desktop session to read the keyboard");
  }
  // Audio starts apart from video: its driver may start threads.
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    throw std::runtime_error(std::string("cannot start SDL's audio: ") + SDL_GetError());
  }
  if (driver == "x11") {
    watch_the_display();
    ignore_keys_held_at_focus();
  }
  window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                            height, SDL_WINDOW_SHOWN);
  if (window == nullptr) {
    throw std::runtime_error(std::string("cannot open the window: ") + SDL_GetError());
  }
  // Screens read key presses only; text-input events would just crowd the queue.
  SDL_StopTextInput();
}

void set_display_lost_handler(std::function<void()> handler) {
  displayLostHandler = std::move(handler);
}

void shut_down_sdl() {
  if (window != nullptr) {
    SDL_DestroyWindow(window);
    window = nullptr;
  }
  SDL_Quit();
}

}  // namespace liborvellegames::platform
