// Settings paths and the INI form of the settings stores.
#pragma once

#include <liborvellegames/liborvellegames.hpp>
#include <string>
#include <string_view>

namespace liborvellegames::detail {

// The configuration home: `xdgConfigHome` when it is an absolute path,
// otherwise `.config` in `home`.
std::string config_home(const char* xdgConfigHome, const char* home);

struct SettingsPaths {
  std::string gamePath;
  std::string globalPath;
};

SettingsPaths settings_paths(const std::string& configHome, const std::string& gameTitle);

std::string format_ini(const SettingsStore& store);
SettingsStore parse_ini(std::string_view text);

// Fixes game_path(), global_path() and game_name().
void set_settings_state(const SettingsPaths& paths, std::string gameName);

}  // namespace liborvellegames::detail
