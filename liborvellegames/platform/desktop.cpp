// SPDX-License-Identifier: GPL-3.0-or-later
#include <chrono>
#include <liborvellegames/platform/desktop.hpp>
#include <utility>

#include "browser_launcher.hpp"

namespace liborvellegames::platform {
namespace {

bool launchFailed = false;  // and not yet reported
std::function<void()> launchFailureReport;

}  // namespace

void open_url(const std::string& url, const std::function<bool(const std::string&)>& launch,
              std::function<void()> onFailure) {
  launchFailureReport = std::move(onFailure);
  if (!launch(url)) {
    launchFailed = true;
  }
}

void report_browser_launcher_failure() {
  if (collect_ended_launchers()) {
    launchFailed = true;
  }
  if (std::exchange(launchFailed, false) && launchFailureReport) {
    launchFailureReport();
  }
}

double now_seconds() {
  using Seconds = std::chrono::duration<double>;
  return std::chrono::duration_cast<Seconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace liborvellegames::platform
