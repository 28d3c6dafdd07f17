// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's launcher, xdg-open, as a process of its own.
#include "browser_launcher.hpp"

#include <sys/wait.h>

#include <liborvellegames/platform/desktop.hpp>
#include <vector>

#include "child_process.hpp"

namespace liborvellegames::platform {
namespace {

std::vector<pid_t> launchers;  // started and not yet seen to end

}  // namespace

bool start_browser_launcher(const std::string& url) {
  const pid_t launcher = start_child({"xdg-open", url});
  if (launcher < 0) {
    return false;
  }
  launchers.push_back(launcher);
  return true;
}

bool browser_launcher_running() { return !launchers.empty(); }

bool collect_ended_launchers() {
  bool failed = false;
  std::erase_if(launchers, [&failed](pid_t launcher) {
    int status = 0;
    const pid_t ended = waitpid(launcher, &status, WNOHANG);
    if (ended == 0) {
      return false;
    }
    if (ended == launcher && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
      failed = true;
    }
    return true;
  });
  return failed;
}

}  // namespace liborvellegames::platform
