// SPDX-License-Identifier: GPL-3.0-or-later
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <liborvellegames/platform/events.hpp>
#include <liborvellegames/platform/window.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "window_system.hpp"

namespace liborvellegames::platform {
namespace {

SDL_Window* window = nullptr;
// Made before the loss, with its line end: nothing is made as the game ends.
std::string displayLostNotice;
std::function<void()> displayLostLastWord;
// The game's main thread, whose are the voices and the library's state.
std::thread::id mainThread;

// A video driver that never delivers a key: SDL falls back to these where
// there is no desktop session, and the tests name them on purpose.
bool reads_no_keys(std::string_view driver) { return driver == "offscreen" || driver == "dummy"; }

bool named_in_environment(std::string_view driver) {
  const char* named = std::getenv("SDL_VIDEODRIVER");
  std::string_view rest = named != nullptr ? named : "";
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    const std::string name(rest.substr(0, comma));
    if (SDL_strcasecmp(name.c_str(), std::string(driver).c_str()) == 0) {
      return true;
    }
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
  }
  return false;
}

}  // namespace

void end_on_lost_display() {
  std::fwrite(displayLostNotice.data(), 1, displayLostNotice.size(), stderr);
  std::fflush(stderr);
  if (std::this_thread::get_id() == mainThread && displayLostLastWord) {
    displayLostLastWord();
  }
}

void open_window(const std::string& title, int width, int height) {
  // SDL would turn Ctrl+C in a terminal into a close request, which the
  // game ignores; without its handlers the signal still ends the program.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (!start_video_and_events()) {
    throw std::runtime_error(std::string("cannot start SDL: ") + SDL_GetError());
  }
  const std::string_view driver = SDL_GetCurrentVideoDriver();
  if (reads_no_keys(driver) && !named_in_environment(driver)) {
    SDL_Quit();
    throw std::runtime_error("the game needs a graphical desktop session to read the keyboard");
  }
  watch_held_keys();
  // Audio starts apart from video: its driver may start threads.
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    throw std::runtime_error(std::string("cannot start SDL's audio: ") + SDL_GetError());
  }
  prepare_window_system(driver, end_on_lost_display);
  window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                            height, SDL_WINDOW_SHOWN);
  if (window == nullptr) {
    throw std::runtime_error(std::string("cannot open the window: ") + SDL_GetError());
  }
  // Screens read key presses only; text-input events would just crowd the queue.
  SDL_StopTextInput();
}

void set_display_lost_handler(const std::string& notice, std::function<void()> lastWord) {
  displayLostNotice = notice + "\n";
  displayLostLastWord = std::move(lastWord);
  mainThread = std::this_thread::get_id();
}

void shut_down_sdl() {
  if (window != nullptr) {
    SDL_DestroyWindow(window);
    window = nullptr;
  }
  SDL_Quit();
}

}  // namespace liborvellegames::platform
