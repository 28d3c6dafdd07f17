// SPDX-License-Identifier: GPL-3.0-or-later
// A page starts no threads of its own: there is nothing to lower.
#include "thread_priority.hpp"

namespace liborvellegames::platform {

void lower_this_thread_priority() {}

}  // namespace liborvellegames::platform
