// SPDX-License-Identifier: GPL-3.0-or-later
// Where the user's programs keep their settings, by this system's convention.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace liborvellegames::platform {

// The directory settings live under, as UTF-8: on POSIX systems the XDG
// configuration home, on Windows the roaming application data folder.
// `accountHome` gives the account's home from the system's records, for a
// system whose convention falls back on it, and is asked only then. Throws
// std::runtime_error when the system gives none.
std::string configuration_home(const std::function<std::optional<std::string>()>& accountHome);

}  // namespace liborvellegames::platform
