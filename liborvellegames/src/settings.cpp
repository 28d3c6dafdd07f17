// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings.hpp"

#include <algorithm>
#include <filesystem>
#include <liborvellegames/platform/durable_file.hpp>
#include <liborvellegames/platform/file_names.hpp>
#include <liborvellegames/platform/regular_file.hpp>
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
  platform::replace_file_durably(writeGlobal ? global_path() : local_config_file(),
                                 detail::format_ini(writeGlobal ? global_config() : local_config()),
                                 settings_file);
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
