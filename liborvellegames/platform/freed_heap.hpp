// SPDX-License-Identifier: GPL-3.0-or-later
// Heap memory that was freed, handed back to the system.
#pragma once

namespace liborvellegames::platform {

// Hands the system back the pages of the heap's freed memory that the heap
// would keep for later use: after a thread's one-time work (decoding the
// bank, reading the voice list) it has no later use.
void give_back_freed_heap();

}  // namespace liborvellegames::platform
