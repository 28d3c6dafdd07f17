// SPDX-License-Identifier: GPL-3.0-or-later
// Pivotrix: an audio puzzle game. Command-line arguments are ignored.
#include <liborvellegames/liborvellegames.hpp>

#include "mode_loop.hpp"

int main() { return liborvellegames::run(pivotrix::whole_game); }
