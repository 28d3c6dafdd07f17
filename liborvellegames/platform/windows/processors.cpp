// SPDX-License-Identifier: GPL-3.0-or-later
#include <windows.h>

#include <bit>
#include <cstdint>
#include <liborvellegames/platform/processors.hpp>
#include <thread>

namespace liborvellegames::platform {

unsigned usable_processor_count() {
  DWORD_PTR usable = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &usable, &system) != 0 && usable != 0) {
    return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(usable)));
  }
  const unsigned online = std::thread::hardware_concurrency();
  return online > 0 ? online : 1;
}

// SDL asks Windows for timers of 1 ms itself as it starts.
void keep_pauses_exact() {}

}  // namespace liborvellegames::platform
