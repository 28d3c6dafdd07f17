// SPDX-License-Identifier: GPL-3.0-or-later
// What the library keeps between calls, as one value. Each room keeps its
// part here instead of in a variable of its own, so that a ScopedServices
// can put all of it back at once.
#pragma once

#include <filesystem>
#include <liborvellegames/liborvellegames.hpp>
#include <liborvellegames/platform/braille_display.hpp>
#include <liborvellegames/sound.hpp>
#include <random>

#include "settings.hpp"
#include "speech.hpp"

namespace liborvellegames::detail {

struct LibraryState {
  // The voices and which of them speaks (speech).
  SpeechState speech;
  // The display show_braille() writes to (braille).
  platform::BrailleDisplay braille;
  // Paths, the game's name and both stores (settings).
  SettingsState settings;
  // random_engine(), seeded by initialize_gui().
  std::mt19937 randomEngine;
  // The sound bank's menu music, which the first menu plays (music).
  Sound menuMusic;
  // Who made the game and the donation page (menus, text reader).
  GameIdentity identity;
  // Where sounds/ and files/ are; empty for the working directory (data
  // paths, set at start-up).
  std::filesystem::path dataFolder;
};

// The one state of the library.
LibraryState& library_state();

}  // namespace liborvellegames::detail
