// SPDX-License-Identifier: GPL-3.0-or-later
#include <SDL.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <liborvellegames/platform/desktop.hpp>
#include <thread>
#include <utility>
#include <vector>

namespace liborvellegames::platform {
namespace {

std::function<bool(const std::string&)> clipboard_writer;
std::function<bool(const std::string&)> url_opener;
std::vector<pid_t> launchers;  // started and not yet seen to end
bool launchFailed = false;     // and not yet reported
std::function<void()> launch_failure_report;
std::function<double()> clock_override;
std::function<void(double)> sleeper_override;
std::mt19937 engine;

// Starts the desktop's launcher on `url` without waiting for it: in some
// desktops it runs until the browser it starts is closed. False when it
// cannot be started (not installed).
bool start_launcher(const std::string& url) {
  std::string program = "xdg-open";
  char* const arguments[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t launcher = 0;
  if (posix_spawnp(&launcher, program.c_str(), nullptr, nullptr, arguments, environ) != 0) {
    return false;
  }
  launchers.push_back(launcher);
  return true;
}

}  // namespace

bool set_clipboard_text(const std::string& text) {
  if (clipboard_writer) {
    return clipboard_writer(text);
  }
  return SDL_SetClipboardText(text.c_str()) == 0;
}

void open_url(const std::string& url, std::function<void()> on_failure) {
  launch_failure_report = std::move(on_failure);
  if (!(url_opener ? url_opener(url) : start_launcher(url))) {
    launchFailed = true;
  }
}

bool browser_launcher_running() { return !launchers.empty(); }

void report_browser_launcher_failure() {
  std::erase_if(launchers, [](pid_t launcher) {
    int status = 0;
    const pid_t ended = waitpid(launcher, &status, WNOHANG);
    if (ended == 0) {
      return false;
    }
    if (ended == launcher && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
      launchFailed = true;
    }
    return true;
  });
  if (std::exchange(launchFailed, false) && launch_failure_report) {
    launch_failure_report();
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

void set_url_opener(std::function<bool(const std::string&)> opener) {
  url_opener = std::move(opener);
}

void set_clock(std::function<double()> replacement) { clock_override = std::move(replacement); }

void set_sleeper(std::function<void(double)> replacement) {
  sleeper_override = std::move(replacement);
}

}  // namespace liborvellegames::platform
