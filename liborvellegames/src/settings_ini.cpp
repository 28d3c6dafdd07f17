// SPDX-License-Identifier: GPL-3.0-or-later
// The INI form of the settings stores, apart from the settings files: it needs
// nothing of the platform.
#include <algorithm>
#include <stdexcept>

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

}  // namespace

void require_holdable(std::string_view section, std::string_view key, std::string_view value) {
  if (const std::string why = unholdable(section, key, value); !why.empty()) {
    throw std::invalid_argument("the settings cannot keep key \"" + std::string(key) +
                                "\" of section [" + std::string(section) + "]: " + why);
  }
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

}  // namespace liborvellegames::detail
