// SPDX-License-Identifier: GPL-3.0-or-later
// A page opens another in a new tab of its own browser, and nothing runs on.
#include "browser_launcher.hpp"

#include <emscripten.h>

#include <liborvellegames/platform/desktop.hpp>

namespace liborvellegames::platform {
namespace {

// clang-format off
EM_JS(void, open_tab, (const char* url), { window.open(UTF8ToString(url), "_blank"); });
// clang-format on

}  // namespace

// A blocked pop-up is not reported, as a launcher's answer is not looked at.
bool start_browser_launcher(const std::string& url) {
  open_tab(url.c_str());
  return true;
}

bool browser_launcher_running() { return false; }

bool collect_ended_launchers() { return false; }

}  // namespace liborvellegames::platform
