// SPDX-License-Identifier: GPL-3.0-or-later
#include <SDL.h>

#include <chrono>
#include <liborvellegames/platform/desktop.hpp>
#include <thread>

namespace liborvellegames::platform {
namespace {

std::function<bool(const std::string&)> clipboard_writer;
std::function<void(const std::string&)> url_opener;
std::function<double()> clock_override;
std::function<void(double)> sleeper_override;
std::mt19937 engine;

}  // namespace

bool set_clipboard_text(const std::string& text) {
  if (clipboard_writer) {
    return clipboard_writer(text);
  }
  return SDL_SetClipboardText(text.c_str()) == 0;
}

void open_url(const std::string& url) {
  if (url_opener) {
    url_opener(url);
  } else {
    SDL_OpenURL(url.c_str());
  }
}

double now_seconds() {
  if (clock_override) {
    return clock_override();
  }
  using Seconds = std::chrono::duration<double>;
  return std::chrono::duration_cast<Seconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void sleep_seconds(double seconds) {
  if (sleeper_override) {
    sleeper_override(seconds);
    return;
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

std::mt19937& random_engine() { return engine; }

void seed_random_engine() {
  std::random_device device;
  std::seed_seq seed{device(), device(), device(), device()};
  engine.seed(seed);
}

void set_clipboard_writer(std::function<bool(const std::string&)> writer) {
  clipboard_writer = std::move(writer);
}

void set_url_opener(std::function<void(const std::string&)> opener) {
  url_opener = std::move(opener);
}

void set_clock(std::function<double()> replacement) { clock_override = std::move(replacement); }

void set_sleeper(std::function<void(double)> replacement) {
  sleeper_override = std::move(replacement);
}

}  // namespace liborvellegames::platform
