// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings.hpp"

#include <algorithm>
#include <fstream>
#include <liborvellegames/platform/durable_file.hpp>
#include <liborvellegames/platform/file_names.hpp>
#include <sstream>
#include <stdexcept>

#include "strings.hpp"

namespace liborvellegames {
namespace {

std::string gamePath;
std::string globalPath;
std::string gameName;
SettingsStore localConfig;
SettingsStore globalConfig;
// Without a settings directory: what each file would hold.
bool settingsOnDisk = true;
SettingsStore localWritten;
SettingsStore globalWritten;

std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) {
    return {};
  }
  const auto last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

// Settings calls before initialize_gui() have no paths to work on.
void require_settings_paths(const char* caller) {
  if (gamePath.empty() || globalPath.empty()) {
    throw std::logic_error(std::string(caller) +
                           ": the settings paths are not set yet; call initialize_gui first");
  }
}

}  // namespace

namespace detail {

SettingsPaths settings_paths(const std::string& configHome, const std::string& gameTitle) {
  std::string lastPiece = lower_case(gameTitle + "config");
  std::replace(lastPiece.begin(), lastPiece.end(), ' ', '-');
  const auto shared = platform::path_from_utf8(configHome) / "orvelle-games";
  return {.gamePath = platform::utf8_of(shared / platform::path_from_utf8(lastPiece)),
          .globalPath = platform::utf8_of(shared / "config")};
}

std::string format_ini(const SettingsStore& store) {
  std::string text;
  for (const auto& [section, entries] : store) {
    text += "[" + section + "]\n";
    for (const auto& [key, value] : entries) {
      text += key + " = " + value + "\n";
    }
    text += "\n";
  }
  return text;
}

SettingsStore parse_ini(std::string_view text) {
  SettingsStore store;
  std::string section;
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    const std::string content = trim(line);
    if (content.empty() || content[0] == ';' || content[0] == '#') {
      continue;
    }
    if (content.front() == '[' && content.back() == ']') {
      section = content.substr(1, content.size() - 2);
      store[section];
    } else if (const auto equals = content.find('='); equals != std::string::npos) {
      store[section][trim(std::string_view(content).substr(0, equals))] =
          trim(std::string_view(content).substr(equals + 1));
    }
  }
  return store;
}

void clear_settings_stores() {
  localConfig.clear();
  globalConfig.clear();
}

void set_settings_state(const SettingsPaths& paths, std::string name, bool onDisk) {
  gamePath = paths.gamePath;
  globalPath = paths.globalPath;
  gameName = std::move(name);
  settingsOnDisk = onDisk;
  localWritten.clear();
  globalWritten.clear();
}

}  // namespace detail

const std::string& game_path() { return gamePath; }
const std::string& global_path() { return globalPath; }
const std::string& game_name() { return gameName; }

SettingsStore& local_config() { return localConfig; }
SettingsStore& global_config() { return globalConfig; }

std::string local_config_file() {
  return platform::utf8_of(platform::path_from_utf8(gamePath) / "config");
}

void write_config(bool writeGlobal) {
  require_settings_paths("write_config");
  if (!settingsOnDisk) {
    (writeGlobal ? globalWritten : localWritten) = writeGlobal ? globalConfig : localConfig;
    return;
  }
  platform::replace_file_durably(writeGlobal ? globalPath : local_config_file(),
                                 detail::format_ini(writeGlobal ? globalConfig : localConfig));
}

std::string read_config(const std::string& section, const std::string& key, bool readGlobal) {
  require_settings_paths("read_config");
  SettingsStore store;
  if (settingsOnDisk) {
    std::ifstream file(platform::path_from_utf8(readGlobal ? globalPath : local_config_file()),
                       std::ios::binary);
    if (!file) {
      return {};
    }
    std::ostringstream content;
    content << file.rdbuf();
    store = detail::parse_ini(content.str());
  } else {
    store = readGlobal ? globalWritten : localWritten;
  }
  const auto found = store.find(section);
  if (found == store.end()) {
    return {};
  }
  const auto value = found->second.find(key);
  return value == found->second.end() ? std::string{} : value->second;
}

}  // namespace liborvellegames
