#include <SDL.h>

#include <liborvellegames/platform/window.hpp>
#include <stdexcept>

namespace liborvellegames::platform {
namespace {

SDL_Window* window = nullptr;

}  // namespace

void open_window(const std::string& title, int width, int height) {
  // SDL would turn Ctrl+C in a terminal into a close request, which the
  // game ignores; without its handlers the signal still ends the program.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_EVENTS) != 0) {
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
