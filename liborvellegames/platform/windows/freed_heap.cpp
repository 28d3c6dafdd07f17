// SPDX-License-Identifier: GPL-3.0-or-later
#include "freed_heap.hpp"

namespace liborvellegames::platform {

// Windows has one heap for all threads, which gives back large freed blocks itself.
void give_back_freed_heap() {}

}  // namespace liborvellegames::platform
