// SPDX-License-Identifier: GPL-3.0-or-later
#include "freed_heap.hpp"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace liborvellegames::platform {

// glibc gives each thread that allocates while others do a heap of its own,
// which keeps what is freed in it, even once the thread has ended.
void give_back_freed_heap() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

}  // namespace liborvellegames::platform
