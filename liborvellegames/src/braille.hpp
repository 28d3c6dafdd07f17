// SPDX-License-Identifier: GPL-3.0-or-later
// The braille display behind show_braille(): opened and closed with the
// library.
#pragma once

namespace liborvellegames::detail {

// Opens the installed services' braille display; without one, what is shown
// goes nowhere.
void open_braille();

// Gives the display back and lets go of it.
void close_braille();

}  // namespace liborvellegames::detail
