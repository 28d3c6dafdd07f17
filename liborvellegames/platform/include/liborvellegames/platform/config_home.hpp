// SPDX-License-Identifier: GPL-3.0-or-later
// Where the user's programs keep their settings, by this system's convention.
#pragma once

#include <string>

namespace liborvellegames::platform {

// The directory settings live under, as UTF-8: on POSIX systems the XDG
// configuration home (from the environment, else the account database's
// home), on Windows the roaming application data folder. Throws
// std::runtime_error when the system gives none.
std::string configuration_home();

}  // namespace liborvellegames::platform
