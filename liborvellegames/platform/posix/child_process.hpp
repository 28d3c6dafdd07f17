// SPDX-License-Identifier: GPL-3.0-or-later
// Programs the game starts, as processes of their own.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace liborvellegames::platform {

// Starts `arguments[0]`, looked for on PATH, with the game's environment:
// its process id, or -1 when it cannot start. The child starts clean: every
// signal at its default disposition and unblocked (the game ignores SIGPIPE
// for itself only), and no descriptor of the game's beyond the standard
// three (where the system cannot close the rest at the spawn, the game opens
// its own close-on-exec).
pid_t start_child(const std::vector<std::string>& arguments);

}  // namespace liborvellegames::platform
