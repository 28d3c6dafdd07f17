// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings.hpp"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <liborvellegames/platform/durable_file.hpp>
#include <liborvellegames/platform/file_names.hpp>
#include <liborvellegames/platform/regular_file.hpp>
#include <stdexcept>
#include <system_error>

#include "library_state.hpp"
#include "strings.hpp"

namespace liborvellegames {
namespace {

// Far beyond any settings a game keeps; the bound keeps a huge file from
// eating the memory.
constexpr std::size_t max_settings_bytes = 1024 * 1024;
constexpr std::string_view settings_file = "the settings file";
constexpr std::string_view blanks = " \t";
constexpr std::string_view line_ends = "\r\n";
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

detail::SettingsState& state() { return detail::library_state().settings; }

std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) {
    return {};
  }
  const auto last = text.find_last_not_of(blanks);
  return std::string(text.substr(first, last - first + 1));
}

// The reader trims what stands around names and values, so such blanks
// would not come back.
bool has_edge_blank(std::string_view text) {
  return !text.empty() && (blanks.find(text.front()) != std::string_view::npos ||
                           blanks.find(text.back()) != std::string_view::npos);
}

bool has_line_end(std::string_view text) {
  return text.find_first_of(line_ends) != std::string_view::npos;
}

// Why the INI form cannot hold this section, key or value; empty when it can.
std::string unholdable(std::string_view section, std::string_view key, std::string_view value) {
  if (has_line_end(section) || section.find(']') != std::string_view::npos) {
    return "a section name may hold no line break and no \"]\"";
  }
  if (has_line_end(key) || key.find('=') != std::string_view::npos) {
    return "a key may hold no line break and no \"=\"";
  }
  if (!key.empty() && (key.front() == '[' || key.front() == ';' || key.front() == '#')) {
    return "a key may not begin with \"[\", \";\" or \"#\"";
  }
  if (has_line_end(value)) {
    return "a value may hold no line break";
  }
  if (has_edge_blank(section) || has_edge_blank(key) || has_edge_blank(value)) {
    return "names and values may not begin or end with a blank";
  }
  return {};
}

void require_holdable(std::string_view section, std::string_view key, std::string_view value) {
  if (const std::string why = unholdable(section, key, value); !why.empty()) {
    throw std::invalid_argument("the settings cannot keep key \"" + std::string(key) +
                                "\" of section [" + std::string(section) + "]: " + why);
  }
}

// Settings calls before initialize_gui() have no paths to work on.
void require_settings_paths(const char* caller) {
  if (state().paths.gamePath.empty() || state().paths.globalPath.empty()) {
    throw std::logic_error(std::string(caller) +
                           ": the settings paths are not set yet; call initialize_gui first");
  }
}

SettingsStore& store_of(bool global) { return global ? global_config() : local_config(); }

std::string file_of(bool global) { return global ? global_path() : local_config_file(); }

// The file's settings, or an empty store where there is no file.
SettingsStore read_settings_file(const std::string& file) {
  const auto path = platform::path_from_utf8(file);
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    return {};
  }
  return detail::parse_ini(platform::read_regular_file(path, max_settings_bytes, settings_file));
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
    require_holdable(section, "", "");
    text += "[" + section + "]\n";
    for (const auto& [key, value] : entries) {
      require_holdable(section, key, value);
      text += key + " = " + value + "\n";
    }
    text += "\n";
  }
  return text;
}

SettingsStore parse_ini(std::string_view text) {
  if (text.starts_with(byte_order_mark)) {
    text.remove_prefix(byte_order_mark.size());
  }
  SettingsStore store;
  std::string section;
  // A line ends at a line feed, a carriage return or both.
  while (!text.empty()) {
    const auto end = std::min(text.find_first_of(line_ends), text.size());
    const std::string content = trim(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    if (content.empty() || content[0] == ';' || content[0] == '#') {
      continue;
    }
    if (content[0] == '[') {
      // What follows the "]" is a comment; a "[" line without one is not
      // a section.
      if (const auto close = content.find(']'); close != std::string::npos) {
        section = trim(std::string_view(content).substr(1, close - 1));
        store[section];
      }
      continue;
    }
    // A line without "=" is a key without a value.
    const auto equals = std::min(content.find('='), content.size());
    store[section][trim(std::string_view(content).substr(0, equals))] =
        equals < content.size() ? trim(std::string_view(content).substr(equals + 1)) : "";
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
  state().localUnread.clear();
  state().globalUnread.clear();
}

std::vector<std::string> load_settings_stores() {
  std::vector<std::string> problems;
  if (!state().onDisk) {
    return problems;
  }
  for (const bool global : {false, true}) {
    std::string& unread = global ? state().globalUnread : state().localUnread;
    try {
      store_of(global) = read_settings_file(file_of(global));
      unread.clear();
    } catch (const std::runtime_error& error) {
      store_of(global).clear();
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
  require_holdable(section, key, value);
  store_of(global)[section][key] = value;
}

void write_config(bool writeGlobal) {
  require_settings_paths("write_config");
  // Checked whole before anything is written, so a file is never left half.
  std::string text = detail::format_ini(store_of(writeGlobal));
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
}

std::string read_config(const std::string& section, const std::string& key, bool readGlobal) {
  require_settings_paths("read_config");
  const SettingsStore store = state().onDisk
                                  ? read_settings_file(file_of(readGlobal))
                                  : (readGlobal ? state().globalWritten : state().localWritten);
  const auto found = store.find(section);
  if (found == store.end()) {
    return {};
  }
  const auto value = found->second.find(key);
  return value == found->second.end() ? std::string{} : value->second;
}

}  // namespace liborvellegames
