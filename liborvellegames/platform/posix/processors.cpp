// SPDX-License-Identifier: GPL-3.0-or-later
#include <liborvellegames/platform/processors.hpp>
#include <thread>

#ifdef __linux__
#include <sched.h>
#include <sys/prctl.h>
#endif

namespace liborvellegames::platform {

unsigned usable_processor_count() {
#ifdef __linux__
  cpu_set_t usable;
  CPU_ZERO(&usable);
  if (sched_getaffinity(0, sizeof usable, &usable) == 0 && CPU_COUNT(&usable) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&usable));
  }
#endif
  // The number of processors on line, whatever the process may use of them.
  const unsigned online = std::thread::hardware_concurrency();
  return online > 0 ? online : 1;
}

void keep_pauses_exact() {
#ifdef __linux__
  // 1 ns, the least the kernel takes: 0 would mean its default again.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
}

}  // namespace liborvellegames::platform
