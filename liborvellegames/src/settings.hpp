// SPDX-License-Identifier: GPL-3.0-or-later
// Settings paths and the INI form of the settings stores.
#pragma once

#include <liborvellegames/liborvellegames.hpp>
#include <string>
#include <string_view>
#include <vector>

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
  // Why a store's file could not be loaded at start-up; write_config() then
  // leaves that file alone rather than replace what it never read.
  std::string localUnread;
  std::string globalUnread;
};

SettingsPaths settings_paths(const std::string& configHome, const std::string& gameTitle);

// The store in INI form. Throws std::invalid_argument, naming the piece,
// when the form cannot hold a name or value of it (see set_setting()).
std::string format_ini(const SettingsStore& store);
// Any text: a leading BOM, comments, blank lines, blanks around "=" and a
// missing last line end are allowed; lines that are neither a section, an
// entry nor a bare key are passed over.
SettingsStore parse_ini(std::string_view text);

// Empties the per-game and the shared settings stores.
void clear_settings_stores();

// Fixes game_path(), global_path() and game_name(). With `onDisk` false
// (no settings directory) the settings files last the run: write_config()
// keeps in memory what it would write, and read_config() reads that back.
void set_settings_state(const SettingsPaths& paths, std::string gameName, bool onDisk = true);

// Fills both stores from their files (a missing file is an empty store).
// Returns, for each file that is there but cannot be read, why, naming the
// file; that store stays empty and its file untouched.
std::vector<std::string> load_settings_stores();

}  // namespace liborvellegames::detail
