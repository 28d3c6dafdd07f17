// SPDX-License-Identifier: GPL-3.0-or-later
#include "braille_window.hpp"

#include <utility>

namespace liborvellegames::platform {
namespace {

bool begins_character(char byte) { return (static_cast<unsigned char>(byte) & 0xC0U) != 0x80U; }

std::size_t cell_count(const std::string& text) {
  std::size_t cells = 0;
  for (const char byte : text) {
    cells += begins_character(byte) ? 1 : 0;
  }
  return cells;
}

// Where cell `cell` of `text` begins, in bytes; the text's size past its end.
std::size_t offset_of_cell(const std::string& text, std::size_t cell) {
  std::size_t offset = 0;
  for (std::size_t seen = 0; offset < text.size(); ++offset) {
    if (begins_character(text[offset]) && seen++ == cell) {
      return offset;
    }
  }
  return offset;
}

// The start of the window that holds `cell`.
std::size_t window_start_of(std::size_t cell, unsigned width) { return cell - cell % width; }

// Moves the window to the cursor when the cursor lies outside it.
BrailleWindow over_cursor(BrailleWindow window) {
  if (window.width == 0 || window.cursorCell <= 0) {
    return window;
  }
  const auto cursor = static_cast<std::size_t>(window.cursorCell - 1);
  if (cursor < window.start || cursor >= window.start + window.width) {
    window.start = window_start_of(cursor, window.width);
  }
  return window;
}

}  // namespace

BrailleWindow with_text(BrailleWindow window, std::string text, int cursorCell) {
  if (text != window.text) {
    window.start = 0;
  }
  window.text = std::move(text);
  window.cursorCell = cursorCell;
  return over_cursor(std::move(window));
}

BrailleWindow panned(BrailleWindow window, Pan pan) {
  if (window.width == 0) {
    return window;
  }
  if (pan == Pan::right) {
    if (window.start + window.width < cell_count(window.text)) {
      window.start += window.width;
    }
  } else {
    window.start = window.start > window.width ? window.start - window.width : 0;
  }
  return window;
}

BrailleWindow resized(BrailleWindow window, unsigned width) {
  window.width = width;
  if (width == 0) {
    return window;
  }
  window.start = window_start_of(window.start, width);
  return over_cursor(std::move(window));
}

Cells cells_of(const BrailleWindow& window) {
  const std::size_t begin = offset_of_cell(window.text, window.start);
  const std::size_t end = offset_of_cell(window.text, window.start + window.width);
  Cells cells{.text = window.text.substr(begin, end - begin)};
  cells.text.append(window.width - cell_count(cells.text), ' ');
  const int shownCursor = window.cursorCell - static_cast<int>(window.start);
  if (window.cursorCell > 0 && shownCursor >= 1 && shownCursor <= static_cast<int>(window.width)) {
    cells.cursorCell = shownCursor;
  }
  return cells;
}

}  // namespace liborvellegames::platform
