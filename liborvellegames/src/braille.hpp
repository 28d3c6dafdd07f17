// SPDX-License-Identifier: GPL-3.0-or-later
// The braille display behind show_braille(): opened and closed with the
// library.
#pragma once

#include <string>
#include <string_view>

namespace liborvellegames::detail {

// Opens the installed services' braille display; without one, what is shown
// goes nowhere.
void open_braille();

// Gives the display back and lets go of it.
void close_braille();

// `text` as a display shows it: what a voice could say, on one line (line
// ends and tabs are blanks).
std::string displayable(std::string_view text);

}  // namespace liborvellegames::detail
