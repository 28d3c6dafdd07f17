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

std::vector<pid_t> launchers;  // started and not yet seen to end
bool launchFailed = false;     // and not yet reported
std::function<void()> launchFailureReport;

}  // namespace

bool start_browser_launcher(const std::string& url) {
  std::string program = "xdg-open";
  char* const arguments[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t launcher = 0;
  if (posix_spawnp(&launcher, program.c_str(), nullptr, nullptr, arguments, environ) != 0) {
    return false;
  }
  launchers.push_back(launcher);
  return true;
}

bool set_clipboard_text(const std::string& text) { return SDL_SetClipboardText(text.c_str()) == 0; }

void open_url(const std::string& url, const std::function<bool(const std::string&)>& launch,
              std::function<void()> onFailure) {
  launchFailureReport = std::move(onFailure);
  if (!launch(url)) {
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
  if (std::exchange(launchFailed, false) && launchFailureReport) {
    launchFailureReport();
  }
}

double now_seconds() {
  using Seconds = std::chrono::duration<double>;
  return std::chrono::duration_cast<Seconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void sleep_seconds(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace liborvellegames::platform
