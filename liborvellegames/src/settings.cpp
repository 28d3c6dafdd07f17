// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings.hpp"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <liborvellegames/platform/durable_file.hpp>
#include <liborvellegames/platform/file_names.hpp>
#include <liborvellegames/platform/regular_file.hpp>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "library_state.hpp"
#include "strings.hpp"

namespace liborvellegames {
namespace {

// Far beyond any settings a game keeps; the bound keeps a huge file from
// eating the memory.
constexpr std::size_t max_settings_bytes = 1024 * 1024;
constexpr std::string_view settings_file = "the settings file";

detail::SettingsState& state() { return detail::library_state().settings; }

// Settings calls before initialize_gui() have no paths to work on.
void require_settings_paths(const char* caller) {
  if (state().paths.gamePath.empty() || state().paths.globalPath.empty()) {
    throw std::logic_error(std::string(caller) +
                           ": the settings paths are not set yet; call initialize_gui first");
  }
}

SettingsStore& store_of(bool global) { return global ? global_config() : local_config(); }

std::string file_of(bool global) { return global ? global_path() : local_config_file(); }

// The file's text, or none where there is no file.
std::string read_settings_file(const std::string& file) {
  const auto path = platform::path_from_utf8(file);
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    return {};
  }
  return platform::read_regular_file(path, max_settings_bytes, settings_file);
}

std::string& layout_of(bool global) { return global ? state().globalLayout : state().localLayout; }

}  // namespace

namespace detail {

SettingsPaths settings_paths(const std::string& configHome, const std::string& gameTitle) {
  std::string lastPiece = lower_case(gameTitle + "config");
  std::replace(lastPiece.begin(), lastPiece.end(), ' ', '-');
  const auto shared = platform::path_from_utf8(configHome) / "orvelle-games";
  return {.gamePath = platform::utf8_of(shared / platform::path_from_utf8(lastPiece)),
          .globalPath = platform::utf8_of(shared / "config")};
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
  state().localUnread.clear();
  state().globalUnread.clear();
  state().localLayout.clear();
  state().globalLayout.clear();
}

std::vector<std::string> load_settings_stores() {
  std::vector<std::string> problems;
  if (!state().onDisk) {
    return problems;
  }
  for (const bool global : {false, true}) {
    std::string& unread = global ? state().globalUnread : state().localUnread;
    try {
      layout_of(global) = read_settings_file(file_of(global));
      store_of(global) = detail::parse_ini(layout_of(global));
      unread.clear();
    } catch (const std::runtime_error& error) {
      store_of(global).clear();
      layout_of(global).clear();
      unread = error.what();
      problems.push_back(unread);
    }
  }
  return problems;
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

std::optional<std::string> get_setting(const std::string& section, const std::string& key,
                                       bool global) {
  const SettingsStore& store = store_of(global);
  const auto found = store.find(section);
  if (found == store.end()) {
    return std::nullopt;
  }
  const auto value = found->second.find(key);
  return value == found->second.end() ? std::nullopt : std::optional(value->second);
}

void set_setting(const std::string& section, const std::string& key, const std::string& value,
                 bool global) {
  detail::require_holdable(section, key, value);
  store_of(global)[section][key] = value;
}

void write_config(bool writeGlobal) {
  require_settings_paths("write_config");
  // Checked whole before anything is written, so a file is never left half.
  std::string text = detail::format_ini(store_of(writeGlobal), layout_of(writeGlobal));
  if (!state().onDisk) {
    (writeGlobal ? state().globalWritten : state().localWritten) = store_of(writeGlobal);
    return;
  }
  if (const std::string& unread = writeGlobal ? state().globalUnread : state().localUnread;
      !unread.empty()) {
    throw std::runtime_error(
        "write_config leaves the settings file as it is, since it could "
        "not be read at start-up (" +
        unread + ")");
  }
  const std::string path = file_of(writeGlobal);
  const std::error_code unflushed = platform::replace_file_durably(path, text, settings_file);
  if (unflushed) {
    // The settings are written and read back; only a crash soon could lose them.
    std::cerr << "The settings file " << path
              << " is written, but the system could not confirm that it is on the disk: "
              << unflushed.message() << std::endl;
  }
  layout_of(writeGlobal) = std::move(text);
}

std::string read_config(const std::string& section, const std::string& key, bool readGlobal) {
  require_settings_paths("read_config");
  const SettingsStore store = state().onDisk
                                  ? detail::parse_ini(read_settings_file(file_of(readGlobal)))
                                  : (readGlobal ? state().globalWritten : state().localWritten);
  const auto found = store.find(section);
  if (found == store.end()) {
    return {};
  }
  const auto value = found->second.find(key);
  return value == found->second.end() ? std::string{} : value->second;
}

}  // namespace liborvellegames
