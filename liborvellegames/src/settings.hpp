// SPDX-License-Identifier: GPL-3.0-or-later
// Settings paths and the INI form of the settings stores.
#pragma once

#include <functional>
#include <liborvellegames/liborvellegames.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace liborvellegames::detail {

// The configuration home: `xdgConfigHome` when it is an absolute path, else
// `.config` in `home` when that is absolute, else `.config` in what
// `accountHome` gives when that is absolute (asked only then). Throws
// std::runtime_error when none of them is.
std::string config_home(const char* xdgConfigHome, const char* home,
                        const std::function<std::optional<std::string>()>& accountHome);

struct SettingsPaths {
  std::string gamePath;
  std::string globalPath;
};

SettingsPaths settings_paths(const std::string& configHome, const std::string& gameTitle);

std::string format_ini(const SettingsStore& store);
SettingsStore parse_ini(std::string_view text);

// Empties the per-game and the shared settings stores.
void clear_settings_stores();

// Fixes game_path(), global_path() and game_name().
void set_settings_state(const SettingsPaths& paths, std::string gameName);

}  // namespace liborvellegames::detail
