// SPDX-License-Identifier: GPL-3.0-or-later
// The braille display through BrlAPI, brltty's client library: what the
// worker thread asks of the library, so that tests can stand in for it.
#pragma once

#include <chrono>
#include <functional>
#include <liborvellegames/platform/braille_display.hpp>
#include <string>

namespace liborvellegames::platform {

// The calls the worker makes, all on its own thread.
struct BrailleClientApi {
  // Loads the client library; false when it is not installed.
  std::function<bool()> load;
  // Connects to the display server and enters the display; the display's
  // width in cells, or 0 when there is no server or no display behind it
  // (the connection is then closed again).
  std::function<unsigned()> connect;
  // Writes `cells` (one character a cell, at most the display's width) with
  // the cursor on `cursorCell` (0: none). False when the connection failed;
  // it is closed then.
  std::function<bool(const std::wstring& cells, int cursorCell)> write;
  // Leaves the display to others and closes the connection.
  std::function<void()> disconnect;
};

// A display served by a worker thread of its own through `api`: every
// call of `api` happens there, the latest text shown wins, a failed write
// closes the connection, and a new one is tried every `retryInterval` until
// it is back, when the latest text is written again.
BrailleDisplay serve_braille_display(BrailleClientApi api, std::chrono::milliseconds retryInterval);

// The cells that show `text` (UTF-8) on a display `width` cells wide with the
// cursor on `cursorCell`, and where the cursor lands: when it lies beyond
// the display's end, the text starts further on so that it shows.
struct Cells {
  std::wstring cells;
  int cursorCell = 0;
};
Cells cells_for(const std::string& text, int cursorCell, unsigned width);

}  // namespace liborvellegames::platform
