// SPDX-License-Identifier: GPL-3.0-or-later
#include "thread_priority.hpp"

#include <sys/resource.h>

namespace liborvellegames::platform {
namespace {

// On Linux a niceness is the calling thread's alone.
constexpr int helper_niceness = 10;

}  // namespace

void lower_this_thread_priority() { setpriority(PRIO_PROCESS, 0, helper_niceness); }

}  // namespace liborvellegames::platform
