// SPDX-License-Identifier: GPL-3.0-or-later
#include <SDL.h>

#include <cstdlib>
#include <liborvellegames/platform/window.hpp>
#include <optional>
#include <stdexcept>
#include <string>

namespace liborvellegames::platform {
namespace {

SDL_Window* window = nullptr;

// On X11, SDL opens an input method, which reads the locale's whole Compose
// table (thousands of lines, about a third of SDL's start) although the game
// takes no text input, so no key is ever composed. An empty table is named
// while SDL starts; the player's own setting is put back at once, so the
// programs the game starts (the browser) keep it. Start-up calls this before
// it starts any thread that could read the environment meanwhile.
bool start_sdl_without_compose_table() {
  constexpr const char* variable = "XCOMPOSEFILE";
  const char* players = std::getenv(variable);
  const std::optional<std::string> saved =
      players != nullptr ? std::optional<std::string>(players) : std::nullopt;
  setenv(variable, "/dev/null", 1);
  const bool started = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_EVENTS) == 0;
  if (saved) {
    setenv(variable, saved->c_str(), 1);
  } else {
    unsetenv(variable);
  }
  return started;
}

}  // namespace

void open_window(const std::string& title, int width, int height) {
  // SDL would turn Ctrl+C in a terminal into a close request, which the
  // game ignores; without its handlers the signal still ends the program.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (!start_sdl_without_compose_table()) {
    throw std::runtime_error(std::string("cannot start SDL: ") + SDL_GetError());
  }
  window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                            height, SDL_WINDOW_SHOWN);
  if (window == nullptr) {
    throw std::runtime_error(std::string("cannot open the window: ") + SDL_GetError());
  }
  // Screens read key presses only; text-input events would just crowd the queue.
  SDL_StopTextInput();
}

void shut_down_sdl() {
  if (window != nullptr) {
    SDL_DestroyWindow(window);
    window = nullptr;
  }
  SDL_Quit();
}

}  // namespace liborvellegames::platform
