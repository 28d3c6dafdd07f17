#include <SDL.h>

#include <chrono>
#include <liborvellegames/platform/desktop.hpp>
#include <thread>

namespace liborvellegames::platform {
namespace {

std::function<bool(const std::string&)> clipboardWriter;
std::function<void(const std::string&)> urlOpener;
std::function<double()> clockOverride;
std::mt19937 randomEngine;

}  // namespace

bool set_clipboard_text(const std::string& text) {
  if (clipboardWriter) {
    return clipboardWriter(text);
  }
  return SDL_SetClipboardText(text.c_str()) == 0;
}

void open_url(const std::string& url) {
  if (urlOpener) {
    urlOpener(url);
  } else {
    SDL_OpenURL(url.c_str());
  }
}

double now_seconds() {
  if (clockOverride) {
    return clockOverride();
  }
  using Seconds = std::chrono::duration<double>;
  return std::chrono::duration_cast<Seconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void sleep_seconds(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

std::mt19937& random_engine() { return randomEngine; }

void seed_random_engine() {
  std::random_device device;
  std::seed_seq seed{device(), device(), device(), device()};
  randomEngine.seed(seed);
}

void set_clipboard_writer(std::function<bool(const std::string&)> writer) {
  clipboardWriter = std::move(writer);
}

void set_url_opener(std::function<void(const std::string&)> opener) {
  urlOpener = std::move(opener);
}

void set_clock(std::function<double()> replacement) { clockOverride = std::move(replacement); }

}  // namespace liborvellegames::platform
