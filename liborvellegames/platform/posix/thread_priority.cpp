// SPDX-License-Identifier: GPL-3.0-or-later
#include "thread_priority.hpp"

#include <sys/resource.h>

namespace liborvellegames::platform {

// On Linux a niceness is the calling thread's alone; elsewhere it is the
// whole process's, and the helpers keep the game's.
void lower_this_thread_priority() {
#ifdef __linux__
  constexpr int helper_niceness = 10;
  setpriority(PRIO_PROCESS, 0, helper_niceness);
#endif
}

}  // namespace liborvellegames::platform
