// SPDX-License-Identifier: GPL-3.0-or-later
// The XDG base directories' configuration home.
#include "config_home.hpp"

#include <cstdlib>
#include <liborvellegames/platform/account_home.hpp>
#include <liborvellegames/platform/config_home.hpp>
#include <stdexcept>

namespace liborvellegames::platform {
namespace {

bool is_absolute(const char* path) { return path != nullptr && path[0] == '/'; }

}  // namespace

std::string xdg_config_home(const char* xdgConfigHome, const char* home,
                            const std::function<std::optional<std::string>()>& accountHome) {
  // A relative value is invalid for the XDG base directories and is ignored.
  if (is_absolute(xdgConfigHome)) {
    return xdgConfigHome;
  }
  if (is_absolute(home)) {
    return std::string(home) + "/.config";
  }
  // Service managers and some launchers start programs without HOME.
  if (const auto fromAccount = accountHome(); fromAccount && is_absolute(fromAccount->c_str())) {
    return *fromAccount + "/.config";
  }
  throw std::runtime_error(
      "no configuration home: neither XDG_CONFIG_HOME nor HOME is an absolute path, and the "
      "password database gives this account no home directory");
}

std::string configuration_home() {
  return xdg_config_home(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"), account_home);
}

}  // namespace liborvellegames::platform
