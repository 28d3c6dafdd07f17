// SPDX-License-Identifier: GPL-3.0-or-later
// The braille display through BrlAPI, brltty's client library: what the
// worker thread asks of the library, so that tests can stand in for it.
#pragma once

#include <chrono>
#include <functional>
#include <liborvellegames/platform/braille_display.hpp>
#include <optional>
#include <string>
#include <vector>

#include "braille_window.hpp"

namespace liborvellegames::platform {

// A connection to the display server with the display entered.
struct BrailleConnection {
  unsigned width = 0;   // the display's cells; 0: no connection
  int descriptor = -1;  // readable when the server has news
};

// What the server sent since the last look: the panning keys pressed, in
// order, and the display's width when it changed (0 while brltty has no
// display).
struct BrailleNews {
  std::vector<Pan> pans;
  std::optional<unsigned> width;
};

// The calls the worker makes, all on its own thread.
struct BrailleClientApi {
  // Loads the client library; false when it is not installed.
  std::function<bool()> load;
  // Connects to the display server, enters the display, takes only the
  // panning keys from it and watches its size. Width 0 when there is no
  // server or no display behind it (the connection is then closed again).
  std::function<BrailleConnection()> connect;
  // Reads everything the server has sent, without waiting. Empty when the
  // connection failed; it is closed then.
  std::function<std::optional<BrailleNews>()> read;
  // Writes `cells` (exactly `width` of them) with the cursor on `cursorCell`
  // (0: none), blanking whatever lies past them. False when the connection
  // failed; it is closed then.
  std::function<bool(const std::string& cells, unsigned width, int cursorCell)> write;
  // Leaves the display to others and closes the connection.
  std::function<void()> disconnect;
  // Called on the game's thread as the display closes, while the worker may
  // be inside any of the calls above: that call fails soon (a connection
  // attempt at once), and so does every one after.
  std::function<void()> interrupt;
};

// A display served by a worker thread of its own through `api`: every call
// of `api` happens there (interrupt apart), the latest text shown wins, and
// the window follows the panning keys, the display's size and the cursor.
// Closing it, or the last copy of it going, interrupts the worker and joins
// it: no call of `api` is made afterwards. After a connection
// fails (or none can be made) the worker waits `retryInterval` before it
// tries again; once it is back, the latest text is written again.
BrailleDisplay serve_braille_display(BrailleClientApi api, std::chrono::milliseconds retryInterval);

}  // namespace liborvellegames::platform
