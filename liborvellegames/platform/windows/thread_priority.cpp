// SPDX-License-Identifier: GPL-3.0-or-later
#include "thread_priority.hpp"

#include <windows.h>

namespace liborvellegames::platform {

void lower_this_thread_priority() {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

}  // namespace liborvellegames::platform
