// SPDX-License-Identifier: GPL-3.0-or-later
// The INI form of the settings stores, apart from the settings files: it needs
// nothing of the platform.
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

#include "settings.hpp"

namespace liborvellegames::detail {
namespace {

constexpr std::string_view blanks = " \t";
constexpr std::string_view line_ends = "\r\n";
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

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

void require_holdable(std::string_view section, std::string_view key, std::string_view value) {
  if (const std::string why = unholdable(section, key, value); !why.empty()) {
    throw std::invalid_argument("the settings cannot keep key \"" + std::string(key) +
                                "\" of section [" + std::string(section) + "]: " + why);
  }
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

}  // namespace liborvellegames::detail
