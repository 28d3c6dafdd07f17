// SPDX-License-Identifier: GPL-3.0-or-later
// Which part of a line a braille display shows: a window as wide as the
// display, moved along the line by the display's panning keys and kept over
// the cursor. Windows begin at whole multiples of the width, as a reader
// counts them; the last one may end in blanks.
#pragma once

#include <cstddef>
#include <string>

namespace liborvellegames::platform {

enum class Pan { left, right };

// A line as a display shows it.
struct BrailleWindow {
  std::string text;       // UTF-8, one cell a character
  int cursorCell = 0;     // in `text`, counted from 1; 0 for none
  std::size_t start = 0;  // the first cell shown, counted from 0
  unsigned width = 0;     // the display's cells; 0 while it has none
};

// The window once `text` is shown with the cursor on `cursorCell`: over the
// same text it stays where the reader put it, a new text begins at its
// start; either way it moves to the cursor when the cursor lies outside.
BrailleWindow with_text(BrailleWindow window, std::string text, int cursorCell);

// The window moved one width along the line; at either end it stays.
BrailleWindow panned(BrailleWindow window, Pan pan);

// The window on a display now `width` cells wide: the first cell it showed
// stays in view, and so does the cursor.
BrailleWindow resized(BrailleWindow window, unsigned width);

// What the display shows: exactly `width` cells of text (blanks past the
// line's end) and the cursor among them (0 when it lies outside).
struct Cells {
  std::string text;
  int cursorCell = 0;
};
Cells cells_of(const BrailleWindow& window);

}  // namespace liborvellegames::platform
