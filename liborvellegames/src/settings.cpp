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

std::string_view without_byte_order_mark(std::string_view text) {
  return text.starts_with(byte_order_mark) ? text.substr(byte_order_mark.size()) : text;
}

// A line of an INI text that says something: a section's heading (which
// moves `section` to it) or an entry.
struct IniLine {
  bool heading = false;
  std::string key;  // an entry's
};

// Nothing for a comment, a blank line or a "[" line without its "]".
std::optional<IniLine> parse_line(std::string_view line, std::string& section) {
  const std::string content = trim(line);
  if (content.empty() || content[0] == ';' || content[0] == '#') {
    return std::nullopt;
  }
  if (content[0] == '[') {
    // What follows the "]" is a comment.
    const auto close = content.find(']');
    if (close == std::string::npos) {
      return std::nullopt;
    }
    section = trim(std::string_view(content).substr(1, close - 1));
    return IniLine{.heading = true, .key = {}};
  }
  // A line without "=" is a key without a value.
  return IniLine{.heading = false,
                 .key = trim(std::string_view(content).substr(
                     0, std::min(content.find('='), content.size())))};
}

std::string entry_value(std::string_view line) {
  const auto equals = line.find('=');
  return equals == std::string_view::npos ? std::string() : trim(line.substr(equals + 1));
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

std::string format_ini(const SettingsStore& store, std::string_view layout) {
  // Each line of the layout, with the section it stands in and what it says.
  struct Line {
    std::string text;
    std::string section;
    std::optional<IniLine> parsed;
  };
  std::vector<Line> lines;
  std::map<std::string, std::size_t> lastOfSection;
  std::string section;
  for (std::string_view rest = without_byte_order_mark(layout); !rest.empty();) {
    const auto end = std::min(rest.find_first_of(line_ends), rest.size());
    Line line{.text = std::string(rest.substr(0, end)), .section = section, .parsed = {}};
    rest.remove_prefix(std::min(end + (rest.substr(end).starts_with("\r\n") ? 2 : 1), rest.size()));
    line.parsed = parse_line(line.text, section);
    if (line.parsed) {
      line.section = section;
      lastOfSection[section] = lines.size();
    }
    lines.push_back(std::move(line));
  }
  std::string text;
  std::set<std::pair<std::string, std::string>> written;
  // The sections the text holds so far: by a heading, or by an entry of
  // the keys before any heading.
  std::set<std::string> shown;
  const auto writeEntry = [&](const std::string& name, const std::string& key,
                              const std::string& value) {
    require_holdable(name, key, value);
    text += key + " = " + value + "\n";
    written.emplace(name, key);
    shown.insert(name);
  };
  // The keys of `name` that the layout does not hold, after its last line.
  const auto writeRestOf = [&](const std::string& name) {
    for (const auto& [key, value] : store.at(name)) {
      if (!written.contains({name, key})) {
        writeEntry(name, key, value);
      }
    }
  };
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const Line& line = lines[index];
    const auto kept = store.find(line.section);
    if (!line.parsed) {
      // Comments, blank lines and lines the reader passes over stay as they are.
      text += line.text + "\n";
    } else if (kept == store.end()) {
      // A section the game removed goes, with its entries.
    } else if (line.parsed->heading) {
      text += line.text + "\n";
      shown.insert(line.section);
    } else if (const auto value = kept->second.find(line.parsed->key);
               value != kept->second.end() && !written.contains({line.section, value->first})) {
      // A key the game removed goes, and so does a repeat of a key; an
      // unchanged entry keeps the person's spacing.
      if (entry_value(line.text) == value->second) {
        text += line.text + "\n";
        written.emplace(line.section, value->first);
        shown.insert(line.section);
      } else {
        writeEntry(line.section, value->first, value->second);
      }
    }
    if (line.parsed && kept != store.end() && lastOfSection.at(line.section) == index) {
      writeRestOf(line.section);
    }
  }
  for (const auto& [name, entries] : store) {
    if (!shown.contains(name)) {
      require_holdable(name, "", "");
      if (!text.empty() && !text.ends_with("\n\n")) {
        text += "\n";
      }
      text += "[" + name + "]\n";
      writeRestOf(name);
    }
  }
  if (layout.empty() && !text.empty()) {
    text += "\n";
  }
  // A key that begins with a byte order mark would lose it at the start.
  if (text.starts_with(byte_order_mark)) {
    text.insert(0, "[]\n");
  }
  return text;
}

SettingsStore parse_ini(std::string_view text) {
  SettingsStore store;
  std::string section;
  // A line ends at a line feed, a carriage return or both.
  for (text = without_byte_order_mark(text); !text.empty();) {
    const auto end = std::min(text.find_first_of(line_ends), text.size());
    const std::string line(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    if (const auto parsed = parse_line(line, section)) {
      store[section];
      if (!parsed->heading) {
        store[section][parsed->key] = entry_value(line);
      }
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
  require_holdable(section, key, value);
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
