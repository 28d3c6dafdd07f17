// SPDX-License-Identifier: GPL-3.0-or-later
// The INI form of the settings stores, apart from the settings files: it needs
// nothing of the platform.
#include <sstream>

#include "settings.hpp"

namespace liborvellegames::detail {
namespace {

std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) {
    return {};
  }
  const auto last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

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

}  // namespace liborvellegames::detail
