// SPDX-License-Identifier: GPL-3.0-or-later
// The loop shared by the spoken list screens (the main menu and the sound
// browser), and the end-of-pass step they share with the text reader.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace liborvellegames::detail {

// What Enter on an entry leads to.
struct EnterResult {
  // The screen returns this text; nothing keeps it open.
  std::optional<std::string> leave;
  // Speak the entry again at once, as after the menu's built-in actions.
  bool speakAgain = false;
};

// How one list screen differs from another.
struct ListScreen {
  // The texts spoken for the entries, in order; at least one.
  std::vector<std::string> spokenEntries;
  // Escape: the text to return (the main menu never returns from it).
  std::function<std::string()> escape;
  // The cursor has moved onto entry `i`.
  std::function<void(std::size_t i)> moved;
  // Enter on entry `i`.
  std::function<EnterResult(std::size_t i)> enter;
  // Left (-1) or Right (1) on entry `i`: the entry's new text, spoken at once.
  // Without it the two keys do nothing.
  std::function<std::string(std::size_t i, int step)> adjust = {};
};

// Speaks the entry under the cursor whenever it changes, moves with Up and
// Down without wrapping, hands Left and Right to `screen` where it takes
// them, and Escape and Enter. After every
// event but Enter, events queued meanwhile are dropped and the screen
// pauses 1 ms.
std::string run_list_screen(const ListScreen& screen);

// The end of a pass of a list screen or the text reader: events queued while
// the screen was busy are dropped, then a pause of 1 ms.
void discard_and_pause();

}  // namespace liborvellegames::detail
