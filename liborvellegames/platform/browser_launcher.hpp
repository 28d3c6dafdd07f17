// SPDX-License-Identifier: GPL-3.0-or-later
// The launchers start_browser_launcher() started, as the system runs them.
#pragma once

namespace liborvellegames::platform {

// Forgets the launchers that have ended; true when one of them ended with a
// failure.
bool collect_ended_launchers();

}  // namespace liborvellegames::platform
