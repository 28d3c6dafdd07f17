// SPDX-License-Identifier: GPL-3.0-or-later
// The player's volumes as the mixer plays them.
#pragma once

namespace liborvellegames::detail {

// Sets the mixer to the volumes of the shared settings; once they are
// loaded and the mixer is open.
void apply_group_volumes();

}  // namespace liborvellegames::detail
