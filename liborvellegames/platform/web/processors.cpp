// SPDX-License-Identifier: GPL-3.0-or-later
#include <liborvellegames/platform/processors.hpp>

namespace liborvellegames::platform {

// A page that is not cross-origin isolated may start no threads.
unsigned usable_processor_count() { return 0; }

// The browser's timers keep their own steps; there is nothing to tighten.
void keep_pauses_exact() {}

}  // namespace liborvellegames::platform
