// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings.hpp"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <liborvellegames/platform/durable_file.hpp>
#include <liborvellegames/platform/file_names.hpp>
#include <liborvellegames/platform/regular_file.hpp>
#include <sstream>
#include <stdexcept>

#include "library_state.hpp"
#include "strings.hpp"

namespace liborvellegames {
namespace {

// Far beyond any settings a game keeps; the bound keeps a huge file from
// eating the memory.
constexpr std::size_t max_settings_bytes = 1024 * 1024;
constexpr std::string_view settings_file = "the settings file";

detail::SettingsState& state() { return detail::library_state().settings; }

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
  if (state().paths.gamePath.empty() || state().paths.globalPath.empty()) {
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
  state().localConfig.clear();
  state().globalConfig.clear();
}

void set_settings_state(const SettingsPaths& paths, std::string name, bool onDisk) {
  state().paths = paths;
  state().gameName = std::move(name);
  state().onDisk = onDisk;
  state().localWritten.clear();
  state().globalWritten.clear();
}

}  // namespace detail

const std::string& game_path() { return state().paths.gamePath; }
const std::string& global_path() { return state().paths.globalPath; }
const std::string& game_name() { return state().gameName; }

SettingsStore& local_config() { return state().localConfig; }
SettingsStore& global_config() { return state().globalConfig; }

std::string local_config_file() {
  return platform::utf8_of(platform::path_from_utf8(game_path()) / "config");
}

void write_config(bool writeGlobal) {
  require_settings_paths("write_config");
  if (!state().onDisk) {
    (writeGlobal ? state().globalWritten : state().localWritten) =
        writeGlobal ? global_config() : local_config();
    return;
  }
  const std::string path = writeGlobal ? global_path() : local_config_file();
  const std::error_code unflushed = platform::replace_file_durably(
      path, detail::format_ini(writeGlobal ? global_config() : local_config()), settings_file);
  if (unflushed) {
    // The settings are written and read back; only a crash soon could lose them.
    std::cerr << "The settings file " << path
              << " is written, but the system could not confirm that it is on the disk: "
              << unflushed.message() << std::endl;
  }
}

std::string read_config(const std::string& section, const std::string& key, bool readGlobal) {
  require_settings_paths("read_config");
  SettingsStore store;
  if (state().onDisk) {
    const auto path = platform::path_from_utf8(readGlobal ? global_path() : local_config_file());
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
      return {};
    }
    store = detail::parse_ini(platform::read_regular_file(path, max_settings_bytes, settings_file));
  } else {
    store = readGlobal ? state().globalWritten : state().localWritten;
  }
  const auto found = store.find(section);
  if (found == store.end()) {
    return {};
  }
  const auto value = found->second.find(key);
  return value == found->second.end() ? std::string{} : value->second;
}

}  // namespace liborvellegames
