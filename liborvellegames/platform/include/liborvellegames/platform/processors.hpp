// SPDX-License-Identifier: GPL-3.0-or-later
// The processors the game may run on, and how exactly its pauses end.
#pragma once

namespace liborvellegames::platform {

// The processors this process may run on (fewer than the machine's where
// it is confined to some), at least 1: helper threads beyond them only queue
// for a processor, each holding memory of its own. 0 in a web page, which
// runs no threads beside its main one.
unsigned usable_processor_count();

// The calling thread's timed pauses end when they are due rather than up to
// a system's batching margin later (50 us on Linux): the list screens' pause
// of 1 ms lies between a key and its speech. Threads it starts later inherit
// it on Linux.
void keep_pauses_exact();

}  // namespace liborvellegames::platform
