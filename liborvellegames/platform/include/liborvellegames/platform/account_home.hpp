// SPDX-License-Identifier: GPL-3.0-or-later
// The account the program runs as, in the system's account database.
#pragma once

#include <optional>
#include <string>

namespace liborvellegames::platform {

// The home directory the account database gives the effective user; nothing
// when it gives none.
std::optional<std::string> account_home();

// The real user's login name; "unknown" when the database has none.
std::string account_name();

}  // namespace liborvellegames::platform
