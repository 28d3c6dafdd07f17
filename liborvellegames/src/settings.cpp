// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "strings.hpp"

namespace liborvellegames {
namespace {

std::string gamePath;
std::string globalPath;
std::string gameName;
SettingsStore localConfig;
SettingsStore globalConfig;

std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) {
    return {};
  }
  const auto last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

bool is_absolute(const char* path) { return path != nullptr && path[0] == '/'; }

std::runtime_error system_failure(const std::string& what, int error) {
  return std::runtime_error(what + ": " + std::generic_category().message(error));
}

// Settings calls before initialize_gui() have no paths to work on.
void require_settings_paths(const char* caller) {
  if (gamePath.empty() || globalPath.empty()) {
    throw std::logic_error(std::string(caller) +
                           ": the settings paths are not set yet; call initialize_gui first");
  }
}

bool write_all(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Some file systems cannot flush a directory and say so with EINVAL; there the
// rename is as durable as it gets.
void flush_directory(const std::filesystem::path& directory) {
  const int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) {
    throw system_failure("cannot open " + directory.string() + " to flush it", errno);
  }
  const bool flushed = ::fsync(descriptor) == 0 || errno == EINVAL;
  const int error = errno;
  ::close(descriptor);
  if (!flushed) {
    throw system_failure("cannot flush the directory " + directory.string(), error);
  }
}

// Replaces `path` with `content` so that readers, and the disk after a crash,
// see the old file or the whole new one. The temporary file has a name of its
// own, so games writing the shared file at once never share one.
void replace_file(const std::string& path, std::string_view content) {
  std::string temporary = path + ".new-XXXXXX";
  const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (descriptor < 0) {
    throw system_failure("cannot create a temporary file beside " + path, errno);
  }
  int error = 0;
  // The new file keeps the old one's permissions; a first one stays private.
  struct stat old {};
  if (::stat(path.c_str(), &old) == 0 && ::fchmod(descriptor, old.st_mode & 07777) != 0) {
    error = errno;
  }
  if (error == 0 && (!write_all(descriptor, content) || ::fsync(descriptor) != 0)) {
    error = errno;
  }
  if (::close(descriptor) != 0 && error == 0) {
    error = errno;
  }
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) {
    error = errno;
  }
  if (error != 0) {
    ::unlink(temporary.c_str());
    throw system_failure("cannot write settings file " + path, error);
  }
  flush_directory(std::filesystem::path(path).parent_path());
}

}  // namespace

namespace detail {

std::string config_home(const char* xdgConfigHome, const char* home,
                        const std::function<std::optional<std::string>()>& accountHome) {
  // A relative value is invalid for the XDG base directories and is ignored.
  if (is_absolute(xdgConfigHome)) {
    return xdgConfigHome;
  }
  if (is_absolute(home)) {
    return std::string(home) + "/.config";
  }
  // Service managers and some launchers start programs without HOME.
  if (const auto fromAccount = accountHome(); fromAccount && is_absolute(fromAccount->c_str())) {
    return *fromAccount + "/.config";
  }
  throw std::runtime_error(
      "no configuration home: neither XDG_CONFIG_HOME nor HOME is an absolute path, and the "
      "password database gives this account no home directory");
}

std::optional<std::string> account_home() {
  const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
  passwd entry{};
  passwd* found = nullptr;
  int error = 0;
  while ((error = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found)) ==
         ERANGE) {
    buffer.resize(2 * buffer.size());
  }
  if (error != 0 || found == nullptr || entry.pw_dir == nullptr) {
    return std::nullopt;
  }
  return std::string(entry.pw_dir);
}

SettingsPaths settings_paths(const std::string& configHome, const std::string& gameTitle) {
  std::string last_piece = lower_case(gameTitle + "config");
  std::replace(last_piece.begin(), last_piece.end(), ' ', '-');
  const std::string shared = configHome + "/orvelle-games";
  return {.gamePath = shared + "/" + last_piece, .globalPath = shared + "/config"};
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

void set_settings_state(const SettingsPaths& paths, std::string name) {
  gamePath = paths.gamePath;
  globalPath = paths.globalPath;
  gameName = std::move(name);
}

}  // namespace detail

const std::string& game_path() { return gamePath; }
const std::string& global_path() { return globalPath; }
const std::string& game_name() { return gameName; }

SettingsStore& local_config() { return localConfig; }
SettingsStore& global_config() { return globalConfig; }

std::string local_config_file() { return gamePath + "/config"; }

void write_config(bool writeGlobal) {
  require_settings_paths("write_config");
  replace_file(writeGlobal ? globalPath : local_config_file(),
               detail::format_ini(writeGlobal ? globalConfig : localConfig));
}

std::string read_config(const std::string& section, const std::string& key, bool readGlobal) {
  require_settings_paths("read_config");
  std::ifstream file(readGlobal ? globalPath : local_config_file(), std::ios::binary);
  if (!file) {
    return {};
  }
  std::ostringstream content;
  content << file.rdbuf();
  const SettingsStore store = detail::parse_ini(content.str());
  const auto found = store.find(section);
  if (found == store.end()) {
    return {};
  }
  const auto value = found->second.find(key);
  return value == found->second.end() ? std::string{} : value->second;
}

}  // namespace liborvellegames
