// SPDX-License-Identifier: GPL-3.0-or-later
// How much of the processor the calling thread asks for.
#pragma once

namespace liborvellegames::platform {

// Decoding helpers run behind the game's own threads: they finish the bank
// while the intro plays, and a core they took from the audio thread or from
// start-up would cost more than their work gains: such a thread asks for
// less of the processor than the rest.
void lower_this_thread_priority();

}  // namespace liborvellegames::platform
