// SPDX-License-Identifier: GPL-3.0-or-later
// Settings paths and the INI form of the settings stores.
#pragma once

#include <liborvellegames/liborvellegames.hpp>
#include <string>
#include <string_view>

namespace liborvellegames::detail {

// Paths as UTF-8, under the configuration home.
struct SettingsPaths {
  std::string gamePath;
  std::string globalPath;
};

// What the settings calls keep between calls.
struct SettingsState {
  SettingsPaths paths;
  std::string gameName;
  SettingsStore localConfig;
  SettingsStore globalConfig;
  // Without a settings directory (false) the files last the run: what each
  // would hold.
  bool onDisk = true;
  SettingsStore localWritten;
  SettingsStore globalWritten;
};

SettingsPaths settings_paths(const std::string& configHome, const std::string& gameTitle);

std::string format_ini(const SettingsStore& store);
SettingsStore parse_ini(std::string_view text);

// Empties the per-game and the shared settings stores.
void clear_settings_stores();

// Fixes game_path(), global_path() and game_name(). With `onDisk` false
// (no settings directory) the settings files last the run: write_config()
// keeps in memory what it would write, and read_config() reads that back.
void set_settings_state(const SettingsPaths& paths, std::string gameName, bool onDisk = true);

}  // namespace liborvellegames::detail
