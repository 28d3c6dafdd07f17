// SPDX-License-Identifier: GPL-3.0-or-later
// The XDG configuration home, from the values it is made of.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace liborvellegames::platform {

// `xdgConfigHome` when it is an absolute path, else `.config` in `home` when
// that is absolute, else `.config` in what `accountHome` gives when that is
// absolute (asked only then). Throws std::runtime_error when none of them is.
std::string xdg_config_home(const char* xdgConfigHome, const char* home,
                            const std::function<std::optional<std::string>()>& accountHome);

}  // namespace liborvellegames::platform
